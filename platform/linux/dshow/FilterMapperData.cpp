// SPDX-License-Identifier: LGPL-2.1-or-later
// The FilterData blob (layout in FilterMapperData.h) and the pin matching of EnumMatchingFilters.
#include "dshow/FilterMapperData.h"

#include <cstring>

namespace platform {
namespace {

constexpr DWORD kBlobVersion = 2;
constexpr size_t kHeaderSize = 16;

// Builds the blob: pins first with placeholder offsets, the pool appended at the end and the offsets
// patched once the pool's place is known.
class BlobWriter {
public:
    void PutDword(DWORD value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
        }
    }
    void PutTag(char first, const char* rest) {
        bytes.push_back(static_cast<BYTE>(first));
        bytes.insert(bytes.end(), rest, rest + 3);
    }
    // Records that the DWORD written next refers to a pool entry; a null pointer is offset 0.
    void PutGuidReference(const GUID* guid) {
        if (!guid) {
            PutDword(0);
            return;
        }
        fixups.push_back({bytes.size(), PoolIndex(guid, sizeof(GUID))});
        PutDword(0);
    }
    void PutMediumReference(const REGPINMEDIUM* medium) {
        fixups.push_back({bytes.size(), PoolIndex(medium, sizeof(REGPINMEDIUM))});
        PutDword(0);
    }
    std::vector<BYTE> Finish() {
        std::vector<size_t> offsets;
        for (const std::vector<BYTE>& entry : pool) {
            offsets.push_back(bytes.size());
            bytes.insert(bytes.end(), entry.begin(), entry.end());
        }
        for (const Fixup& fixup : fixups) {
            DWORD offset = static_cast<DWORD>(offsets[fixup.poolIndex]);
            for (int i = 0; i < 4; ++i) {
                bytes[fixup.at + i] = static_cast<BYTE>(offset >> (8 * i));
            }
        }
        return std::move(bytes);
    }

private:
    struct Fixup {
        size_t at;
        size_t poolIndex;
    };
    // Equal entries are stored once.
    size_t PoolIndex(const void* data, size_t size) {
        const BYTE* raw = static_cast<const BYTE*>(data);
        for (size_t i = 0; i < pool.size(); ++i) {
            if (pool[i].size() == size && std::memcmp(pool[i].data(), raw, size) == 0) {
                return i;
            }
        }
        pool.emplace_back(raw, raw + size);
        return pool.size() - 1;
    }

    std::vector<BYTE> bytes;
    std::vector<std::vector<BYTE>> pool;
    std::vector<Fixup> fixups;
};

void PutTypes(BlobWriter& writer, UINT count, const REGPINTYPES* types) {
    for (UINT t = 0; t < count; ++t) {
        writer.PutTag(static_cast<char>('0' + t % 10), "ty3");
        writer.PutDword(0);
        writer.PutGuidReference(types[t].clsMajorType);
        writer.PutGuidReference(types[t].clsMinorType);
    }
}

class BlobReader {
public:
    BlobReader(const BYTE* blob, size_t size) : blob(blob), size(size) {}

    bool Dword(DWORD* value) {
        if (size - position < 4 || position > size) {
            return false;
        }
        *value = DwordAt(position);
        position += 4;
        return true;
    }
    bool Skip(size_t count) {
        if (count > size - position) {
            return false;
        }
        position += count;
        return true;
    }
    bool GuidAt(DWORD offset, GUID* guid) const {
        if (offset == 0) {
            *guid = GUID_NULL;
            return true;
        }
        if (offset < kHeaderSize || offset > size || size - offset < sizeof(GUID)) {
            return false;
        }
        std::memcpy(guid, blob + offset, sizeof(GUID));
        return true;
    }
    bool MediumAt(DWORD offset, REGPINMEDIUM* medium) const {
        if (offset < kHeaderSize || offset > size || size - offset < sizeof(REGPINMEDIUM)) {
            return false;
        }
        std::memcpy(medium, blob + offset, sizeof(REGPINMEDIUM));
        return true;
    }

private:
    DWORD DwordAt(size_t at) const {
        return DWORD(blob[at]) | DWORD(blob[at + 1]) << 8 | DWORD(blob[at + 2]) << 16 |
               DWORD(blob[at + 3]) << 24;
    }

    const BYTE* blob;
    size_t size;
    size_t position = 0;
};

bool ReadPin(BlobReader& reader, FilterPin* pin) {
    DWORD types = 0;
    DWORD mediums = 0;
    DWORD categoryFlag = 0;
    DWORD instances = 0;
    if (!reader.Skip(4) || !reader.Dword(&pin->flags) || !reader.Dword(&instances) || !reader.Dword(&types) ||
        !reader.Dword(&mediums) || !reader.Dword(&categoryFlag)) {
        return false;
    }
    pin->instances = instances;
    if (categoryFlag) {
        DWORD offset = 0;
        if (!reader.Dword(&offset) || !reader.GuidAt(offset, &pin->category)) {
            return false;
        }
        pin->hasCategory = true;
    }
    for (DWORD t = 0; t < types; ++t) {
        DWORD majorOffset = 0;
        DWORD minorOffset = 0;
        GUID major;
        GUID minor;
        if (!reader.Skip(8) || !reader.Dword(&majorOffset) || !reader.Dword(&minorOffset) ||
            !reader.GuidAt(majorOffset, &major) || !reader.GuidAt(minorOffset, &minor)) {
            return false;
        }
        pin->majorTypes.push_back(major);
        pin->subTypes.push_back(minor);
    }
    for (DWORD m = 0; m < mediums; ++m) {
        DWORD offset = 0;
        REGPINMEDIUM medium;
        if (!reader.Dword(&offset) || !reader.MediumAt(offset, &medium)) {
            return false;
        }
        pin->mediums.push_back(medium);
    }
    return true;
}

bool GuidMatches(REFGUID registered, REFGUID wanted, bool exactMatch) {
    if (IsEqualGUID(wanted, GUID_NULL)) {
        return true;
    }
    if (IsEqualGUID(registered, GUID_NULL)) {
        return !exactMatch;
    }
    return IsEqualGUID(registered, wanted);
}

bool PinMatches(const FilterPin& pin, const PinQuery& query, bool exactMatch) {
    if (query.rendered && !(pin.flags & REG_PINFLAG_B_RENDERER)) {
        return false;
    }
    if (query.category && !(pin.hasCategory && IsEqualGUID(pin.category, *query.category))) {
        return false;
    }
    if (query.medium) {
        bool found = false;
        for (const REGPINMEDIUM& medium : pin.mediums) {
            found = found || std::memcmp(&medium, query.medium, sizeof(medium)) == 0;
        }
        if (!found) {
            return false;
        }
    }
    if (query.typeCount == 0 || !query.types) {
        return true;
    }
    for (size_t t = 0; t < pin.majorTypes.size(); ++t) {
        for (DWORD q = 0; q < query.typeCount; ++q) {
            if (GuidMatches(pin.majorTypes[t], query.types[2 * q], exactMatch) &&
                GuidMatches(pin.subTypes[t], query.types[2 * q + 1], exactMatch)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

HRESULT EncodeFilterData(const REGFILTER2& record, std::vector<BYTE>* blob) {
    if (record.dwVersion != 1 && record.dwVersion != 2) {
        return E_INVALIDARG;
    }
    ULONG pins = record.dwVersion == 1 ? record.cPins : record.cPins2;
    if (pins != 0 && (record.dwVersion == 1 ? !record.rgPins : !record.rgPins2)) {
        return E_INVALIDARG;
    }
    BlobWriter writer;
    writer.PutDword(kBlobVersion);
    writer.PutDword(record.dwMerit);
    writer.PutDword(pins);
    writer.PutDword(0);
    for (ULONG p = 0; p < pins; ++p) {
        writer.PutTag(static_cast<char>('0' + p % 10), "pi3");
        if (record.dwVersion == 1) {
            const REGFILTERPINS& pin = record.rgPins[p];
            DWORD flags = (pin.bRendered ? REG_PINFLAG_B_RENDERER : 0) |
                          (pin.bOutput ? REG_PINFLAG_B_OUTPUT : 0) | (pin.bZero ? REG_PINFLAG_B_ZERO : 0) |
                          (pin.bMany ? REG_PINFLAG_B_MANY : 0);
            UINT types = pin.lpMediaType ? pin.nMediaTypes : 0;
            writer.PutDword(flags);
            writer.PutDword(0);
            writer.PutDword(types);
            writer.PutDword(0);
            writer.PutDword(0);
            PutTypes(writer, types, pin.lpMediaType);
            continue;
        }
        const REGFILTERPINS2& pin = record.rgPins2[p];
        UINT types = pin.lpMediaType ? pin.nMediaTypes : 0;
        UINT mediums = pin.lpMedium ? pin.nMediums : 0;
        writer.PutDword(pin.dwFlags);
        writer.PutDword(pin.cInstances);
        writer.PutDword(types);
        writer.PutDword(mediums);
        writer.PutDword(pin.clsPinCategory ? 1 : 0);
        if (pin.clsPinCategory) {
            writer.PutGuidReference(pin.clsPinCategory);
        }
        PutTypes(writer, types, pin.lpMediaType);
        for (UINT m = 0; m < mediums; ++m) {
            writer.PutMediumReference(&pin.lpMedium[m]);
        }
    }
    *blob = writer.Finish();
    return S_OK;
}

bool DecodeFilterData(const BYTE* blob, size_t size, FilterData* data) {
    BlobReader reader(blob, size);
    DWORD version = 0;
    DWORD pins = 0;
    if (!reader.Dword(&version) || version != kBlobVersion || !reader.Dword(&data->merit) ||
        !reader.Dword(&pins) || !reader.Skip(4)) {
        return false;
    }
    data->pins.clear();
    for (DWORD p = 0; p < pins; ++p) {
        FilterPin pin;
        if (!ReadPin(reader, &pin)) {
            return false;
        }
        data->pins.push_back(pin);
    }
    return true;
}

bool MatchesPins(const FilterData& data, bool output, const PinQuery& query, bool exactMatch) {
    for (const FilterPin& pin : data.pins) {
        if (((pin.flags & REG_PINFLAG_B_OUTPUT) != 0) == output && PinMatches(pin, query, exactMatch)) {
            return true;
        }
    }
    // A side that is not needed and asks nothing in particular is satisfied by any filter.
    return !query.needed && (query.typeCount == 0 || !query.types) && !query.medium && !query.category &&
           !query.rendered;
}

} // namespace platform
