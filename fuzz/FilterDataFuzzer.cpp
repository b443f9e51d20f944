// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for the filter mapper's FilterData blob: any input is decoded or refused; a decoded
// record, encoded again from its REGFILTER2 form, decodes to the same record.
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "dshow/FilterMapperData.h"

namespace {

using platform::FilterData;
using platform::FilterPin;

bool SameGuids(const std::vector<GUID>& a, const std::vector<GUID>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(GUID)) == 0);
}

bool SameMediums(const std::vector<REGPINMEDIUM>& a, const std::vector<REGPINMEDIUM>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!IsEqualGUID(a[i].clsMedium, b[i].clsMedium) || a[i].dw1 != b[i].dw1 || a[i].dw2 != b[i].dw2) {
            return false;
        }
    }
    return true;
}

bool SamePin(const FilterPin& a, const FilterPin& b) {
    return a.flags == b.flags && a.instances == b.instances && SameGuids(a.majorTypes, b.majorTypes) &&
           SameGuids(a.subTypes, b.subTypes) && SameMediums(a.mediums, b.mediums) &&
           a.hasCategory == b.hasCategory && (!a.hasCategory || IsEqualGUID(a.category, b.category));
}

bool SameData(const FilterData& a, const FilterData& b) {
    if (a.merit != b.merit || a.pins.size() != b.pins.size()) {
        return false;
    }
    for (size_t i = 0; i < a.pins.size(); ++i) {
        if (!SamePin(a.pins[i], b.pins[i])) {
            return false;
        }
    }
    return true;
}

// The decoded record as the REGFILTER2 that registers it; the vectors hold what the record points to.
struct Record {
    explicit Record(const FilterData& data) {
        types.resize(data.pins.size());
        for (size_t p = 0; p < data.pins.size(); ++p) {
            const FilterPin& pin = data.pins[p];
            fuzz::Require(pin.majorTypes.size() == pin.subTypes.size(), "a pin's types come in pairs");
            for (size_t t = 0; t < pin.majorTypes.size(); ++t) {
                types[p].push_back(REGPINTYPES{&pin.majorTypes[t], &pin.subTypes[t]});
            }
            pins.push_back(REGFILTERPINS2{pin.flags, pin.instances, static_cast<UINT>(types[p].size()),
                                          types[p].data(), static_cast<UINT>(pin.mediums.size()),
                                          pin.mediums.data(), pin.hasCategory ? &pin.category : nullptr});
        }
        record.dwVersion = 2;
        record.dwMerit = data.merit;
        record.cPins2 = static_cast<ULONG>(pins.size());
        record.rgPins2 = pins.data();
    }

    std::vector<std::vector<REGPINTYPES>> types;
    std::vector<REGFILTERPINS2> pins;
    REGFILTER2 record{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FilterData decoded;
    if (!platform::DecodeFilterData(data, size, &decoded)) {
        return 0;
    }
    const Record record(decoded);
    std::vector<BYTE> blob;
    fuzz::Require(platform::EncodeFilterData(record.record, &blob) == S_OK, "a decoded record encodes");
    FilterData again;
    fuzz::Require(platform::DecodeFilterData(blob.data(), blob.size(), &again), "an encoded record decodes");
    fuzz::Require(SameData(decoded, again), "decoded, encoded and decoded again, the record is the same");
    std::vector<BYTE> second;
    fuzz::Require(platform::EncodeFilterData(record.record, &second) == S_OK && second == blob,
                  "encoding is deterministic");
    return 0;
}
