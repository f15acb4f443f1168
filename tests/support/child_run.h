#pragma once
// Runs this test binary again in a child process, for a test that must start from a fresh process
// (what is loaded or mapped at start, a fatal error that ends the process).

namespace Test {

// Starts the binary with `envName`=1 in its environment and `filter` as its test filter (disabled
// tests included, so the child's test can stay disabled in an ordinary run), and expects exactly one
// test to pass and the child to exit with 0.
void expectChildRunPasses(const char* envName, const char* filter, int timeoutMs = 60000);

} // namespace Test
