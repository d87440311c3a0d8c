#include "Brevane/BRVModel.h"

// Anchors the interface's virtual table in the library.
BRVModel::~BRVModel() = default;
