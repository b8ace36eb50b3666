#pragma once
// Files and folders for the tests.
#include <cstddef>
#include <string>

// A fresh folder named after `tag` under $TMPDIR (or /tmp); empty on failure.
std::string MakeTempFolder(const char* tag);

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes the file whole, creating the folders above it; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

// Deterministic, incompressible bytes that differ at every offset from a shifted copy.
std::string RandomBytes(std::size_t size, unsigned seed);
