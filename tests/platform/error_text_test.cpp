/*
 * Checks that displayText drops "Exception: " only at the very start of a message, and leaves it
 * alone after other text.
 */
#include "app/platform/ZorviError.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zorvi {

TEST(ErrorText, screensShowTheMessageWithoutALeadingExceptionPrefix) {
    struct Case { QString message; QString shown; };
    const Case cases[] = {
        {"Exception: Server neodpovídá.", "Server neodpovídá."},
        {"Server neodpovídá.", "Server neodpovídá."},
        {"Chyba: Exception: x", "Chyba: Exception: x"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(displayText(ZorviError(c.message)), c.shown) << c.message.toStdString();
    // An ordinary standard exception gets the same treatment, with its text read as UTF-8.
    EXPECT_EQ(displayText(std::runtime_error("Exception: čeština")), QString::fromUtf8("čeština"));
}

} // namespace zorvi
