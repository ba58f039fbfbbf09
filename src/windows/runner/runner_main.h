#pragma once
// The runner's start-up: console, COM, the engine project, the main window and the message loop.
// Returns the process exit code: 0 after the window closed, 1 when it could not be created.
int RunRunner();
