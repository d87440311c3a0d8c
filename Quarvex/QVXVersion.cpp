/*
 * Hands out the compiled-in version as a C string, null-terminated because the view spans a whole
 * literal.
 */
#include "Quarvex/QVXVersion.h"

const char* QVXLibraryVersion() { return kQuarvexVersion.data(); }
