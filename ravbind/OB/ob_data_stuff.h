// Data-section packing of the option data_stuff: the alignment gaps inside
// writable data pieces are removed by splitting the pieces at object boundaries.
#pragma once

class OBLinkModel;

// Splits every packable piece and carries the relocations and symbols over.
void ob_execDataStuff(OBLinkModel& model);
