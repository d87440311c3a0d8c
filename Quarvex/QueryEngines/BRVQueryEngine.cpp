/*
 * Defines the engine interface's virtual destructor in one translation unit.
 */
#include "Quarvex/QueryEngines/BRVQueryEngine.h"

BRVQueryEngine::~BRVQueryEngine() = default;
