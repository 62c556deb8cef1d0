/* The shared library is built from helm_core; this unit only gives the target
 * a source of its own. */
#include "helm.h"
