#include "profile/Profile.h"

#include <gtest/gtest.h>
