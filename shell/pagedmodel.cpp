#include "shell/pagedmodel.h"
