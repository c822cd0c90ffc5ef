// The PCI unit: address text forms, the CF8h form with extended offsets,
// the functions --pci chooses and the heading of a pass.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pci/choice.h"
#include "pci/names.h"
#include "pci/pciaddr.h"

TEST(Pci, AddressTextFormsReadAndWriteBack) {
    // The domain may be left out and is written back only when it is not 0; hex digits come back
    // in lower case and the bus with two digits. Device 20h and function 8 lie one past their
    // limits of 1Fh and 7.
    struct Case {
        const char* text;
        bool ok;
        const char* shown;  // pci_text of what was read
    } cases[] = {
        {"00:1f.3", true, "00:1f.3"},        {"0:1F.3", true, "00:1f.3"},
        {"0000:02:00.0", true, "02:00.0"},   {"0001:ff:1f.7", true, "0001:ff:1f.7"},
        {"00:20.0", false, ""},              {"00:1f.8", false, ""},
        {"100:00.0", false, ""},             {"00:1f", false, ""},
        {"00:1f.3x", false, ""},             {"", false, ""},
        {"00000:00:00.0", false, ""},        {"00:00.0 ", false, ""},
    };
    for (const Case& c : cases) {
        PciAddress a;
        // A wrong verdict ends the test here, so pci_text is not asked about an address that was
        // never read.
        ASSERT_EQ(parse_pci_address(c.text, a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pci_text(a), c.shown) << c.text;
        }
    }
    // Unlike pci_text, the sysfs form keeps a domain of 0.
    EXPECT_EQ(pci_sysfs_name(PciAddress{0, 0, 0x1f, 3}), "0000:00:1f.3");
}

TEST(Pci, Cf8FormCarriesExtendedOffsetsInBits27To24) {
    const PciAddress fn{0, 2, 0x1f, 3};
    // Bit 31 enables, bus 2 sits at bit 16 (20000h), device 1Fh at bit 11 (F800h) and function 3
    // at bit 8 (300h). Together with offset 04h that makes 8002FB04h.
    EXPECT_EQ(pci_cf8(fn, 0x04), 0x8002FB04u);
    EXPECT_EQ(pci_cf8(fn, 0x107), 0x8102FB04u);  // the double word of 107h
    EXPECT_EQ(pci_cf8(fn, 0xFFC), 0x8F02FBFCu);
    // The offsets are multiples of four, because the form drops the two low bits and others would
    // not come back unchanged.
    for (unsigned off : {0x00u, 0x3Cu, 0x100u, 0x7F8u, 0xFFCu}) {
        PciAddress back;
        unsigned at = 0;
        ASSERT_TRUE(pci_from_cf8(pci_cf8(fn, off), back, at));
        EXPECT_EQ(back, fn);
        EXPECT_EQ(at, off);
    }
    PciAddress a;
    unsigned at;
    // The same number as the first one above but without bit 31; it must not be taken for an
    // address.
    EXPECT_FALSE(pci_from_cf8(0x0002FB04u, a, at));  // enable bit clear
}

TEST(Pci, IndexAddressTakesTheChosenFunctionAndKeepsTheOffset) {
    // Bus 3, device 0, function 1, which is 80030100h in the CF8h form.
    const PciAddress chosen{0, 3, 0, 1};
    // base 80000000h (00:00.0), index 104h: offset 04h with bits 11-8 = 1
    EXPECT_EQ(pci_index_address(0x80000000u, 0x104, nullptr), 0x81000004u);
    // With no chosen function the one in the base stays, here 00:1f.3.
    EXPECT_EQ(pci_index_address(0x8000FB00u, 0x3C, nullptr), 0x8000FB3Cu);
    EXPECT_EQ(pci_index_address(0x8000FB00u, 0x3C, &chosen), 0x8003013Cu);
    // The top digit of FFEh moves to bits 27-24 and the low byte stays FEh. The two low bits
    // survive here, whereas pci_cf8 clears them.
    EXPECT_EQ(pci_index_address(0x8000FB00u, 0xFFE, &chosen), 0x8F0301FEu);
    // a file without the enable bit still reaches the chosen function
    EXPECT_EQ(pci_index_address(0, 0x10, &chosen), 0x80030110u);
}

TEST(Pci, PortAccessesOfTheMechanism) {
    const uint32_t latch = pci_cf8(PciAddress{0, 0, 3, 0}, 0x104);
    // Port CFEh is two bytes into the data window that starts at CFCh, so the access reaches
    // offset 104h + 2 = 106h of the latched function.
    PciPortAccess a = pci_port_access(latch, 16, 0xCFE);
    EXPECT_EQ(a.kind, PciPortAccess::data);
    EXPECT_EQ(a.fn, (PciAddress{0, 0, 3, 0}));
    EXPECT_EQ(a.offset, 0x106u);
    EXPECT_EQ(pci_port_access(latch, 32, 0xCF8).kind, PciPortAccess::latch);
    // Only the 32-bit access to CF8h counts as setting the latch; a byte there is nothing to the
    // mechanism.
    EXPECT_EQ(pci_port_access(latch, 8, 0xCF8).kind, PciPortAccess::nothing);
    // This latch names device 3 but lacks the enable bit, so the data port leads to no function.
    EXPECT_EQ(pci_port_access(0x00001800u, 32, 0xCFC).kind, PciPortAccess::nothing);
    EXPECT_TRUE(pci_mechanism_access(8, 0xCFF));
    EXPECT_FALSE(pci_mechanism_access(8, 0xCF9));  // the reset control register is no part of it
}

TEST(Pci, ChoicesOfTheOption) {
    // With one colon the digits decide: 00:1f is a slot, while the three digits of 100:1f cannot
    // be a bus and make it a pair of IDs. 00:20 is refused rather than read as IDs. The normal
    // text pads IDs to four digits and slots to two.
    struct Case {
        const char* text;
        bool ok;
        PciChoice::Kind kind;
        const char* normal;
    } cases[] = {
        {"all", true, PciChoice::all, "all"},
        {"00:1f.3", true, PciChoice::one, "00:1f.3"},
        {"8086:", true, PciChoice::ids, "8086:"},
        {":1045", true, PciChoice::ids, ":1045"},
        {"1AF4:1045", true, PciChoice::ids, "1af4:1045"},
        {":", true, PciChoice::ids, ":"},
        {"00:1f", true, PciChoice::slot, "00:1f"},
        {"2:0", true, PciChoice::slot, "02:00"},
        {"00:20", false, PciChoice::one, ""},
        {"100:1f", true, PciChoice::ids, "0100:001f"},
        {"10:", true, PciChoice::ids, "0010:"},
        {"ALL", false, PciChoice::one, ""},
        {"12345:1", false, PciChoice::one, ""},
        {"8086", false, PciChoice::one, ""},
        {"1:2:3", false, PciChoice::one, ""},
        {"00:1f.9", false, PciChoice::one, ""},
    };
    for (const Case& c : cases) {
        PciChoice ch;
        ASSERT_EQ(parse_pci_choice(c.text, ch), c.ok) << c.text;
        // Refused rows carry a filler kind, which must not be compared.
        if (!c.ok) continue;
        EXPECT_EQ(ch.kind, c.kind) << c.text;
        EXPECT_EQ(pci_choice_text(ch), c.normal) << c.text;
    }
    PciChoice ch;
    ASSERT_TRUE(parse_pci_choice("1af4:", ch));
    // The side left empty in 1af4: accepts any device.
    EXPECT_TRUE(pci_matches(ch, PciIdentity{0x1AF4, 0x1045, 0}));
    EXPECT_FALSE(pci_matches(ch, PciIdentity{0x8086, 0x1045, 0}));
    ASSERT_TRUE(parse_pci_choice(":", ch));
    EXPECT_FALSE(pci_matches(ch, PciIdentity{}));  // no function answers with FFFFh
    ASSERT_TRUE(parse_pci_choice("00:1f", ch));
    EXPECT_TRUE(pci_in_slot(ch, PciAddress{0, 0, 0x1f, 3}));
    // A slot leaves domain and function open, so domain 1 fits as well; the bus and device must
    // agree, and the next line fails on bus 1.
    EXPECT_TRUE(pci_in_slot(ch, PciAddress{1, 0, 0x1f, 0}));
    EXPECT_FALSE(pci_in_slot(ch, PciAddress{0, 1, 0x1f, 0}));
}

// The list is read as text for the few lines a heading needs; libpci's
// tables of the same list give the same names, for every class code.
TEST(Pci, NamesFromTheListAsLibpciGivesThem) {
    const std::string ids = std::string(REGMILL_SOURCE_DIR) + "/tests/unit/pci.ids";
    // Points the lookup at the list kept with the tests, so the names do not depend on the one
    // installed on the machine.
    setenv("REGMILL_PCI_IDS", ids.c_str(), 1);
    for (const uint16_t vendor : {0x1AF4, 0x8086, 0xABCD, 0x1234, 0x0000})
        for (const uint16_t device : {0x1045, 0x1237, 0xAB12, 0xAB13, 0xAB14, 0xFFFF})
            for (unsigned cls = 0; cls <= 0xFFFF; cls += vendor == 0x8086 && device == 0x1237 ? 1 : 0x3F)
                ASSERT_EQ(pci_names(vendor, device, cls), pci_names_through_libpci(vendor, device, cls))
                    << std::hex << vendor << ":" << device << " class " << cls;
    // A literal besides the comparison, so that both lookups giving the same wrong text would
    // still be noticed.
    EXPECT_EQ(pci_names(0xABCD, 0xAB12, 0x0C03), "Serial bus controller [0c03]: Tricky Vendor Tab Separated Device");
    unsetenv("REGMILL_PCI_IDS");
}

TEST(Pci, HeadingWithNamesAndWithout) {
    const std::string ids = std::string(REGMILL_SOURCE_DIR) + "/tests/unit/pci.ids";
    setenv("REGMILL_PCI_IDS", ids.c_str(), 1);
    // The last number holds the class in its upper 16 bits and the revision in its low byte:
    // 00FF0001h is class 00ff, rev 01.
    const PciIdentity balloon{0x1AF4, 0x1045, 0x00FF0001};
    EXPECT_EQ(pci_heading(PciAddress{0, 0, 1, 0}, balloon),
              "00:01.0 [1af4:1045] [00ff] Unassigned class: Red Hat, Inc. Virtio memory balloon (rev 01)");
    // what the list lacks is named by its number, as lspci names it
    EXPECT_EQ(pci_heading(PciAddress{0, 2, 0, 0}, PciIdentity{0x1234, 0x0001, 0x02000003}),
              "02:00.0 [1234:0001] [0200] Ethernet controller: Device 1234:0001 (rev 03)");
    // The vendor is in the list but the device is not, so only the device falls back to its
    // number. The domain shows because it is not 0.
    EXPECT_EQ(pci_heading(PciAddress{1, 0, 0x1f, 0}, PciIdentity{0x8086, 0x9999, 0x06000000}),
              "0001:00:1f.0 [8086:9999] [0600] Host bridge: Intel Corporation Device 9999 (rev 00)");
    unsetenv("REGMILL_PCI_IDS");
}
