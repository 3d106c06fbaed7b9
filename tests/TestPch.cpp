// Builds the precompiled headers the window tests share; it has no code of its own.
