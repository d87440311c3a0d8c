#include "Brevane/BRVBlockEnumerator.h"

// The form clients use most, built once in the library.
template class BRVBlockEnumerator<BRVObjectPtr>;
