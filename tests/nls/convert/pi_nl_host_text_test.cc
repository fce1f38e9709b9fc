// The host text item: the header and the text buffer it sizes, copies and comparisons, and the text in
// the client's code page.
#include "nls/convert/pi_nl_host_text.h"

#include <gtest/gtest.h>

#include "nls/convert/converter_fixture.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_string.h"

namespace {

class HostTextTest : public hlx::test::ConverterTest {};

PiByteBuffer* headerOf(PiNlHostText& item, uint32_t length) {
    PiByteBuffer* header = item.createHeader();
    EXPECT_NE(header, nullptr);
    const uint8_t bytes[6] = {static_cast<uint8_t>(length >> 24),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length),
                              0x38,
                              0x01};
    header->write(bytes, 6, 0);
    return header;
}

TEST_F(HostTextTest, TheHeaderLengthSizesTheText) {
    PiNlHostText item;
    EXPECT_EQ(item.ccsid(), 37u);
    EXPECT_EQ(item.clientCodePage(), 0u);
    EXPECT_EQ(item.createText(), nullptr) << "no header";
    headerOf(item, 0x0B);
    PiByteBuffer* text = item.createText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->capacity(), 5u);
    // A length that does not cover the header (or leaves no text) gives no buffer, and none is kept.
    for (uint32_t length : {5u, 0u, 6u}) {
        headerOf(item, length);
        EXPECT_EQ(item.createText(), nullptr) << length;
        EXPECT_EQ(item.text(), nullptr) << length;
    }
}

TEST_F(HostTextTest, TextArrivesInTheClientCodePage) {
    PiNlHostText item(37, 1252);
    PiString out("unchanged");
    out.bigEndian = 7;
    EXPECT_EQ(item.getText(out), 1u);
    EXPECT_EQ(out, "unchanged");
    headerOf(item, 6 + 3);
    PiByteBuffer* text = item.createText();
    ASSERT_NE(text, nullptr);
    const uint8_t abc[] = {0x81, 0x82, 0x83};
    text->write(abc, 3, 0);
    EXPECT_EQ(item.getText(out), 0u);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(out.codePage, 1252u);
    EXPECT_EQ(out.bigEndian, 7u);
}

TEST_F(HostTextTest, CopiesAssignmentAndComparison) {
    PiNlHostText item(500, 850), empty, other;
    EXPECT_EQ(empty, other) << "two items without text";
    headerOf(item, 6 + 2);
    item.createText()->write(reinterpret_cast<const uint8_t*>("\xC1\xC2"), 2, 0);
    EXPECT_NE(item, empty);
    const PiNlHostText copy(item);
    EXPECT_EQ(copy.header(), nullptr);
    EXPECT_EQ(copy.ccsid(), 500u);
    EXPECT_EQ(copy.clientCodePage(), 850u);
    EXPECT_EQ(copy, item);
    other = item;
    EXPECT_EQ(other, item);
    EXPECT_EQ(other.ccsid(), 37u) << "assignment keeps the CCSID";
    // Assigned from an item without text, an item keeps its own; assigned to itself, it is unchanged.
    other = empty;
    EXPECT_EQ(other, item);
    PiNlHostText& self = item;
    item = self;
    EXPECT_NE(item.header(), nullptr);
    EXPECT_EQ(item, copy);
}

}  // namespace
