#include "archive/format/bytes.h"
