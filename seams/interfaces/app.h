#pragma once
// Ending the program. In the product this does not return; in tests it records
// the request and returns, so callers always `return` right after calling it.

namespace seams {

class App {
public:
    virtual ~App() = default;
    virtual void endProgram(int exitCode = 0) = 0;
    virtual bool ended() const = 0;
};

} // namespace seams
