#pragma once
#include <exception>
#include <string>

namespace Utility {

// The one exception type the program throws: window, context and loading-context failures.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message(std::move(message)) {}
    Exception(const Exception&) = default;
    ~Exception() override = default;
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

} // namespace Utility
