#include "profile/ProfileRestore.h"
