#include "editor/services/EditorCommands.hpp"
