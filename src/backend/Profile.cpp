#include "backend/Profile.hpp"
