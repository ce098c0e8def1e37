#pragma once
// Length-prefixed data fields of FIX: a length field announces the byte count
// of the data field that follows it, whose value may hold any byte.

// The pair of a length field and its data field.
struct ZVFixNonASCIITagInfo {
    int _lengthTag;
    int _dataTag;
};

class ZVFixNonASCIITag {
public:
    enum Type { Length = 0, Data = 1, Ordinary = 2 };

    // Length, Data or Ordinary; every tag outside the table is Ordinary.
    static int type(int tag) noexcept;

    // For a length or a data tag its pair; null for any other tag.
    static const ZVFixNonASCIITagInfo* getTagInfo(int tag) noexcept;
};
