// Root of every exception the program raises. Message texts are shown to the user as they stand,
// so they are fixed constants next to the classes that raise them.
#pragma once

#include <QString>
#include <stdexcept>

namespace korvane {

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}

    // The message as UTF-16 text, exactly as raised (what() holds its UTF-8 bytes).
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

}  // namespace korvane
