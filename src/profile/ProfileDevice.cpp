#include "profile/ProfileDevice.h"
