// Compiled by the layer tests with one layer's include roots: it includes the session
// document, which the session layer sees and no layer below it may.
#include "session/peloran_doc.h"
