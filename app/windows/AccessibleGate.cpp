/*
 * Stands between assistive tools and Qt's own accessibility interfaces, so that a control cannot
 * be changed through them when a click could not have reached it. Qt asks gateFactory() for a
 * widget's interface; it fetches the toolkit's own one and returns a GatedInterface around it,
 * which in turn wraps an item view's cells in GatedCell. Reads are forwarded, while the gated
 * changes first ask inputCouldReach() about the widget. The wrappers keep cache ids instead of
 * pointers and look them up at each call, so an interface that has gone yields an empty answer.
 * The factory has to be installed before the interfaces it should wrap are made.
 */
#include "windows/AccessibleGate.h"

#include "windows/InputGate.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <unordered_map>
#include <utility>

namespace pelorin {

namespace {

// The controls whose interface changes state without a click: their interface is wrapped.
bool wrapped(const QObject &object)
{
    // The casts accept subclasses too, so a scroll bar counts as a slider and a date editor as a
    // spin box. QPlainTextEdit does not derive from QTextEdit and needs its own test.
    return qobject_cast<const QAbstractSlider *>(&object) || qobject_cast<const QAbstractSpinBox *>(&object) ||
           qobject_cast<const QLineEdit *>(&object) || qobject_cast<const QComboBox *>(&object) ||
           qobject_cast<const QAbstractItemView *>(&object) || qobject_cast<const QTextEdit *>(&object) ||
           qobject_cast<const QPlainTextEdit *>(&object);
}

// The actions of a wrapped interface: read as they are, done only where a click on the control could.
class GatedActions : public QAccessibleActionInterface {
public:
    // The reading methods give an empty result when the toolkit's interface is gone or has no
    // actions.
    QStringList actionNames() const override { return action() ? action()->actionNames() : QStringList(); }
    QString localizedActionName(const QString &name) const override
    {
        return action() ? action()->localizedActionName(name) : QString();
    }
    QString localizedActionDescription(const QString &name) const override
    {
        return action() ? action()->localizedActionDescription(name) : QString();
    }
    void doAction(const QString &name) override
    {
        // A refused action is dropped without a report, since doAction() has no result to carry
        // one. The permission is asked at the time of each action, so it follows the control's
        // present state.
        if (mayChange() && action())
            action()->doAction(name);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return action() ? action()->keyBindingsForAction(name) : QStringList();
    }

protected:
    // The toolkit's own interface, or null once it is gone.
    virtual QAccessibleInterface *in() const = 0;
    // A change acts only where a click on the control could.
    virtual bool mayChange() const = 0;

private:
    // Looked up anew at each use and not stored, because the interface behind in() can disappear
    // between two calls.
    QAccessibleActionInterface *action() const { return in() ? in()->actionInterface() : nullptr; }
};

// A cell (a list's item, a table's cell) of a wrapped view, wrapped too: its own action (Toggle
// selects or unselects it, past the view's interface) acts only where a click on the view could.
class GatedCell final : public QAccessibleInterface, public GatedActions {
public:
    // Takes the id of a cell already in the accessibility cache; the view is kept only to decide
    // whether a change may pass.
    GatedCell(QWidget *view, QAccessible::Id inner) : m_view(view), m_inner(inner) { }

    QAccessible::Id inner() const { return m_inner; }

    // Both the view and the toolkit's cell have to be alive; the QPointer turns null by itself
    // when the view is destroyed.
    bool isValid() const override { return m_view && in() && in()->isValid(); }
    // A cell has no QObject of its own. GatedInterface::gated() relies on the same fact to tell
    // cells from children that are objects.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return in() ? in()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return in() ? in()->relations(match) : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }
    QAccessibleInterface *focusChild() const override { return in() ? in()->focusChild() : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return in() ? in()->childAt(x, y) : nullptr; }
    QAccessibleInterface *parent() const override { return in() ? in()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override { return in() ? in()->child(index) : nullptr; }
    int childCount() const override { return in() ? in()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return in() ? in()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override { return in() ? in()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString &text) override
    {
        // mayChange() is false when in() is null, so the call below needs no test of its own.
        if (mayChange())
            in()->setText(t, text);
    }
    QRect rect() const override { return in() ? in()->rect() : QRect(); }
    QAccessible::Role role() const override { return in() ? in()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        // A cell that has gone reports itself invalid; a default State would look like an
        // ordinary, usable one.
        if (!in()) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        return in()->state();
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The toolkit's cell is asked first, so actions are offered only if it has them. Only the
        // action interface is replaced by this object; other types are handed out as the toolkit
        // gave them.
        void *own = in() ? in()->interface_cast(type) : nullptr;
        // The cast matters because the result is a void pointer: the caller reads it as the
        // requested interface, and that base does not lie at the start of this object.
        if (own && type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return own;
    }

private:
    // The cache returns null for an id it no longer holds, which is what the tests of in()
    // throughout this class depend on.
    QAccessibleInterface *in() const override { return QAccessible::accessibleInterface(m_inner); }
    // A cell is no widget, so the question is put to the view it belongs to.
    bool mayChange() const override { return m_view && in() && inputCouldReach(*m_view); }

    QPointer<QWidget> m_view;
    QAccessible::Id m_inner;
};

// The toolkit's interface of a control, reached by its id in the accessibility cache (where the toolkit
// keeps it, and deletes it with the cache), with every change it offers gated.
class GatedInterface final : public QAccessibleInterface,
                             public GatedActions,
                             public QAccessibleValueInterface,
                             public QAccessibleEditableTextInterface,
                             public QAccessibleTableInterface {
public:
    // uniqueId() enters the toolkit's interface in the cache if it is not there yet, so the id can
    // be resolved later and the cache takes over the ownership.
    GatedInterface(QWidget *widget, QAccessibleInterface *inner)
        : m_widget(widget), m_inner(QAccessible::uniqueId(inner))
    {
    }

    // ---- QAccessibleInterface ------------------------------------------------------------------
    bool isValid() const override { return m_widget && in() && in()->isValid(); }
    QObject *object() const override { return m_widget.data(); }
    QWindow *window() const override { return in() ? in()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return in() ? in()->relations(match) : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }
    // Children are passed through gated() here and in childAt(), child(), cellAt() and
    // selectedCells(). A way to a cell that skipped it would hand out the toolkit's cell with its
    // action ungated.
    QAccessibleInterface *focusChild() const override { return in() ? gated(in()->focusChild()) : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return in() ? gated(in()->childAt(x, y)) : nullptr; }
    QAccessibleInterface *parent() const override { return in() ? in()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override { return in() ? gated(in()->child(index)) : nullptr; }
    int childCount() const override { return in() ? in()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The toolkit knows its own cells only.
        if (const auto *cell = dynamic_cast<const GatedCell *>(child))
            child = QAccessible::accessibleInterface(cell->inner());
        // A wrapped cell has been exchanged for the toolkit's own by now; if that one has left the
        // cache, child is null and the answer is -1, as for a stranger.
        return in() && child ? in()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override { return in() ? in()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (mayChange())
            in()->setText(t, text);
    }
    QRect rect() const override { return in() ? in()->rect() : QRect(); }
    QAccessible::Role role() const override { return in() ? in()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        // As for a cell, a control whose toolkit interface has gone is reported invalid instead of
        // getting a default state.
        if (!in()) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        return in()->state();
    }
    QColor foregroundColor() const override { return in() ? in()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return in() ? in()->backgroundColor() : QColor(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // One lookup serves the whole method, since the same interface is needed for the test and
        // for the cast.
        QAccessibleInterface *inner = in();
        if (!inner)
            return nullptr;
        void *own = inner->interface_cast(type);
        // An interface the toolkit does not offer for this control is not offered here either,
        // although this class implements all four. Otherwise a slider would claim to be a table.
        if (!own)
            return nullptr;
        // What changes the control answers here; what only reads (a text's characters, a cell) is
        // the toolkit's.
        switch (type) {
        // Each case casts to the exact base before the result becomes a void pointer; returning
        // plain this would give the caller the wrong part of an object with several bases.
        case QAccessible::ActionInterface:
            return static_cast<QAccessibleActionInterface *>(this);
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface *>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface *>(this);
        case QAccessible::TableInterface:
            return static_cast<QAccessibleTableInterface *>(this);
        default:
            return own;
        }
    }

    // ---- Value -----------------------------------------------------------------------------------
    QVariant currentValue() const override { return value() ? value()->currentValue() : QVariant(); }
    // The value goes to the toolkit unaltered, so its range handling stays as it is. Where the
    // change may not pass, the old value stays and currentValue() goes on reporting it.
    void setCurrentValue(const QVariant &v) override
    {
        if (mayChange() && value())
            value()->setCurrentValue(v);
    }
    QVariant maximumValue() const override { return value() ? value()->maximumValue() : QVariant(); }
    QVariant minimumValue() const override { return value() ? value()->minimumValue() : QVariant(); }
    QVariant minimumStepSize() const override { return value() ? value()->minimumStepSize() : QVariant(); }

    // ---- Editable text ---------------------------------------------------------------------------
    void deleteText(int startOffset, int endOffset) override
    {
        // Two conditions: the control has to be within reach, and the toolkit's interface has to
        // offer editing at all.
        if (mayChange() && editable())
            editable()->deleteText(startOffset, endOffset);
    }
    void insertText(int offset, const QString &text) override
    {
        if (mayChange() && editable())
            editable()->insertText(offset, text);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (mayChange() && editable())
            editable()->replaceText(startOffset, endOffset, text);
    }

    // ---- Table -----------------------------------------------------------------------------------
    QAccessibleInterface *caption() const override { return table() ? table()->caption() : nullptr; }
    QAccessibleInterface *summary() const override { return table() ? table()->summary() : nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return table() ? gated(table()->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override { return table() ? table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        // The toolkit returns its own cells, which are exchanged in place by reference. A cell met
        // before gets the wrapper it already has, so a tool sees the same object here as from
        // cellAt().
        QList<QAccessibleInterface *> cells = table() ? table()->selectedCells() : QList<QAccessibleInterface *>();
        for (QAccessibleInterface *&cell : cells)
            cell = gated(cell);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return table() ? table()->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override { return table() ? table()->rowDescription(row) : QString(); }
    int selectedColumnCount() const override { return table() ? table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return table() ? table()->selectedRowCount() : 0; }
    int columnCount() const override { return table() ? table()->columnCount() : 0; }
    int rowCount() const override { return table() ? table()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return table() ? table()->selectedColumns() : QList<int>(); }
    QList<int> selectedRows() const override { return table() ? table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return table() && table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table() && table()->isRowSelected(row); }
    // The result is false both when the change is refused and when the toolkit could not make it;
    // a caller cannot tell the two apart.
    bool selectRow(int row) override { return mayChange() && table() && table()->selectRow(row); }
    bool selectColumn(int column) override { return mayChange() && table() && table()->selectColumn(column); }
    bool unselectRow(int row) override { return mayChange() && table() && table()->unselectRow(row); }
    bool unselectColumn(int column) override { return mayChange() && table() && table()->unselectColumn(column); }
    // Not gated, because it carries news of a change in the model and is no request to make one.
    // The toolkit's table handles the event first, so that the cells it drops have left the cache
    // when the wrappers are gone through.
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        if (table())
            table()->modelChange(event);
        // The cells the toolkit dropped take their wrappers with them.
        std::erase_if(m_cells, [](const auto &cell) {
            // The toolkit's cell still exists, so its entry and wrapper are kept.
            if (QAccessible::accessibleInterface(cell.first))
                return false;
            // The wrapper may have left the cache already, so it is looked up before it is
            // deleted. The map entry goes in either case.
            if (QAccessible::accessibleInterface(cell.second))
                QAccessible::deleteAccessibleInterface(cell.second);
            return true;
        });
    }

private:
    QAccessibleInterface *in() const override { return QAccessible::accessibleInterface(m_inner); }
    // Also proves that in() is not null, which setText() relies on.
    bool mayChange() const override { return m_widget && in() && inputCouldReach(*m_widget); }
    QAccessibleValueInterface *value() const { return in() ? in()->valueInterface() : nullptr; }
    QAccessibleEditableTextInterface *editable() const { return in() ? in()->editableTextInterface() : nullptr; }
    QAccessibleTableInterface *table() const { return in() ? in()->tableInterface() : nullptr; }
    // A view's cell as its wrapper, one for each cell of the toolkit's (made at the first ask); any
    // other child (a header, a scroll bar, a popup's list) has an interface of its own.
    QAccessibleInterface *gated(QAccessibleInterface *child) const
    {
        // Passed on unwrapped: null, a child that is an object, and anything from a control that
        // is not an item view or whose widget has gone.
        if (!child || child->object() || !m_widget || !qobject_cast<QAbstractItemView *>(m_widget.data()))
            return child;
        // The toolkit's cell gets its cache id here if it had none, and that id is the key under
        // which its wrapper is found again.
        const QAccessible::Id inner = QAccessible::uniqueId(child);
        if (const auto it = m_cells.find(inner); it != m_cells.end())
            if (QAccessibleInterface *cell = QAccessible::accessibleInterface(it->second))
                return cell;
        auto *cell = new GatedCell(m_widget.data(), inner);
        // Registering hands the new wrapper to the cache and gives its id. The assignment also
        // replaces an entry whose wrapper has gone, a case the lookup above lets fall through to
        // here.
        m_cells[inner] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }

    // Watched and not owned: it becomes null with the widget, after which mayChange() refuses.
    QPointer<QWidget> m_widget;
    // The toolkit's interface stays in the cache under its own id: the cache owns it, and a cell of a
    // table that asks for its view's interface gets this one.
    QAccessible::Id m_inner;
    // The cells' wrappers by the toolkit's cells (both ids): the cache owns both.
    mutable std::unordered_map<QAccessible::Id, QAccessible::Id> m_cells;
};

// The control whose toolkit interface is being made: the factory leaves it to the toolkit.
const QObject *g_makingInner = nullptr;

// Returning null tells Qt that this factory does not serve the object, and Qt goes on to its other
// sources.
QAccessibleInterface *gateFactory(const QString &, QObject *object)
{
    // Null is tested first because the later tests use the object. isWidgetType() is what makes
    // the cast to QWidget below valid.
    if (!object || object == g_makingInner || !object->isWidgetType() || !wrapped(*object))
        return nullptr;
    // The query below comes back into this factory for the same object. The mark makes that inner
    // call return null, so Qt builds its own interface; without it the factory would call itself
    // without end.
    g_makingInner = object;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    g_makingInner = nullptr;
    if (!inner)
        return nullptr;
    return new GatedInterface(static_cast<QWidget *>(object), inner);
}

}  // namespace

// Qt answers from its cache before it asks a factory, so interfaces made before this call are not
// wrapped afterwards.
void installAccessibleGate()
{
    static bool installed = false;
    // exchange() returns the former value: the first call gets false and installs, later ones get
    // true and leave.
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(&gateFactory);
}

}  // namespace pelorin
