#include "shell/core/pagedmodel.h"
