// Names of PCI vendors, devices and classes from the system's pci.ids,
// looked up through libpci: no network, no udev database, so every run on
// one system names a function alike. REGMILL_PCI_IDS names another list.
#pragma once

#include <cstdint>
#include <string>

// "Class: Vendor Device" with what the list knows ("Class" alone, or
// "Vendor Device" alone); empty when it knows neither (or there is no list).
// Read from the list's text where it is plain text (a list libpci would
// refuse as broken still gives the names of the lines asked for).
std::string pci_names(uint16_t vendor, uint16_t device, unsigned class_code);
// The same through libpci's tables, for a compressed list; tests compare the two.
std::string pci_names_through_libpci(uint16_t vendor, uint16_t device, unsigned class_code);
