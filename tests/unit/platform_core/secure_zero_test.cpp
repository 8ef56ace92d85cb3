// Wiping a string overwrites all of its storage, also what a move leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/secure_zero.h"

namespace {

// Looks at the whole capacity, not the size: a wiped string is empty, so its old characters would
// lie past its end. Capacity counts characters, hence the factor of two bytes for a u16string.
template <class String>
bool StorageIsZero(const String& text) {
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    return std::all_of(bytes, bytes + text.capacity() * sizeof(typename String::value_type),
                       [](char b) { return b == 0; });
}

// Searches the bytes of the string object itself, where a short text may be stored without any
// heap block.
template <class String>
bool ObjectHolds(const String& text, const std::string& bytes) {
    const std::string object(reinterpret_cast<const char*>(&text), sizeof text);
    return object.find(bytes) != std::string::npos;
}

TEST(SecureZero, StringsLoseEveryByteTheyHeld) {
    struct Case {
        const char* what;
        std::string text;
        bool moveFirst;
    };
    const Case cases[] = {
        {"short, kept in the object", "Wq4zKx9", false},
        {"short, moved away first", "Wq4zKx9", true},
        {"long, on the heap", std::string(40, 'p'), false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::string taken;
        if (c.moveFirst) taken = std::move(text);
        plat::SecureZeroString(text);
        EXPECT_TRUE(text.empty()) << c.what;
        EXPECT_TRUE(StorageIsZero(text)) << c.what;
        // Skips the first character, which the terminator of an emptied string overwrites anyway.
        // For "Wq4zKx9" it looks for "q4zKx", which would still be there if the string had only
        // been cleared.
        EXPECT_FALSE(ObjectHolds(text, c.text.substr(1, 5))) << c.what;
    }
    std::u16string wide = u"Wq4zKx9";
    plat::SecureZeroString(wide);
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(StorageIsZero(wide));
}

TEST(SecureZero, OnExitWipesHoweverTheScopeIsLeft) {
    std::string kept = "Wq4zKx9";
    auto leaveEarly = [&](bool early) {
        // The wipe runs when the guard is destroyed, so both returns below pass through it.
        plat::SecureZeroOnExit wipe([&] { plat::SecureZeroString(kept); });
        if (early) return 1;
        return 2;
    };
    for (bool early : {true, false}) {
        // Refilled because the round before left it empty.
        kept = "Wq4zKx9";
        leaveEarly(early);
        EXPECT_TRUE(kept.empty()) << early;
        EXPECT_TRUE(StorageIsZero(kept)) << early;
    }
}

}  // namespace
