#include "http/header_cookie.h"
