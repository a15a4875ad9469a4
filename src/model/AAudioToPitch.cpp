/*
 * Defines the destructor of the abstract analysis geometry class out of line.
 */
#include "model/AAudioToPitch.h"

AAudioToPitch::~AAudioToPitch() = default;
