#include "editor/views/EditorForeignTypes.hpp"
