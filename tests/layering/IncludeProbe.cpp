// Compiled alone with one layer's include path: it includes the header named by
// PROBE_HEADER, so it builds only when that layer may use that header's folder.
#include PROBE_HEADER
