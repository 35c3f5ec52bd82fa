// The translation unit that owns the shared precompiled header of cmake/pch.h.
