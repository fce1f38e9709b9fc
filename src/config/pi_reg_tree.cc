/*
 * Defines the constructor and virtual destructor outside the class body.
 */
#include "config/pi_reg_tree.h"

PiRegTree::PiRegTree() = default;

PiRegTree::~PiRegTree() = default;
