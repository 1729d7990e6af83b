// The stream on the wire is plain GSM 06.10 in wave format 0x31: a captured stream put behind a wave
// header of that format decodes, with an outside decoder (sox), back to the 440 Hz tone captured.
#include "tests/VoipFixture.h"

#include "voip/VoiceEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace pelorin::test {
namespace {

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A wave file of GSM 06.10 blocks: tag 0x31, mono, 8000 Hz, 1625 B/s, align 65, 320 samples per block.
QByteArray gsmWave(const QByteArray &stream)
{
    QByteArray fmt;
    put16(fmt, 0x31);
    put16(fmt, 1);
    put32(fmt, 8000);
    put32(fmt, 1625);
    put16(fmt, 65);
    put16(fmt, 0);
    put16(fmt, 2);
    put16(fmt, 320);
    QByteArray body = "WAVE";
    body += "fmt ";
    put32(body, quint32(fmt.size()));
    body += fmt;
    body += "fact";
    put32(body, 4);
    put32(body, quint32(stream.size() / 65 * 320));
    body += "data";
    put32(body, quint32(stream.size()));
    body += stream;
    QByteArray out = "RIFF";
    put32(out, quint32(body.size()));
    return out + body;
}

class VoipSox : public VoipFixture { };

TEST_F(VoipSox, ACapturedStreamDecodesBackToTheToneOutside)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty())
        GTEST_SKIP() << "sox is not installed";

    voip::clVoice engine;
    QByteArray stream;
    QObject::connect(&engine, &voip::clVoice::CompressedDataReady, [&](const QByteArray &chunk) { stream += chunk; });
    engine.RecordStart();
    ASSERT_EQ(captures.size(), 1u);
    for (int i = 0; i < 10; ++i)  // 2 s
        captures[0]->feed(tonePcm(1600, 440, 12000, i * 1600));
    ASSERT_EQ(stream.size(), 10 * voip::clVoice::ChunkBytes);

    const QString wav = m_dir.filePath(QStringLiteral("stream.wav"));
    const QString raw = m_dir.filePath(QStringLiteral("decoded.raw"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gsmWave(stream));
    file.close();

    QProcess run;
    run.start(sox, {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                    QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                    QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("8000"), raw});
    ASSERT_TRUE(run.waitForFinished(20000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile decoded(raw);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    const QByteArray pcm = decoded.readAll();
    EXPECT_EQ(pcm.size(), 16000 * 2);
    EXPECT_NEAR(toneHz(pcm), 440, 3);
    EXPECT_GT(voip::clVoice::levelOf(pcm.mid(8000)), 20);
}

}  // namespace
}  // namespace pelorin::test
