#include "http/text_primitives.h"
