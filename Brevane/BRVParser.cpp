/*
 * Defines the virtual destructor through which an owning BRVParser pointer destroys the concrete
 * reader.
 */
#include "Brevane/BRVParser.h"

BRVParser::~BRVParser() = default;
