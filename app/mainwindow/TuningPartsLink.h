// The main window's side of what the tuning parts need of it (TuningLink): its tuning handlers, the
// values it keeps for them and its other parts.
#pragma once

namespace pelorin {

class Root;
class TuningLink;

// The link of `root`, which lives (and is deleted) with it.
TuningLink &makeTuningPartsLink(Root &root);

}  // namespace pelorin
