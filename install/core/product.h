#pragma once
// The product's own name and version (one home for both sides: format/product.h).
#include "format/product.h"

using format::PRODUCT_NAME;
using format::PRODUCT_VERSION;
