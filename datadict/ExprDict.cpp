// ExprDict.cpp — the quantity dictionary as run-time expressions see it: quantities looked up by
// name with their value type, writes through direct variable access, and the double quantities
// that assignments to "Qu::" names create.
#include "DataDict.h"
#include "ExprPriv.h"

#include <array>
#include <memory>
#include <vector>

namespace vqexpr {
namespace {

// Value type of expressions for a dictionary type code; 0 for none.
int valueTypeOf(int ddType)
{
    switch (ddType) {
    case DDType_Double: return UDFType_Double;
    case DDType_Float: return UDFType_Float;
    case DDType_LLong:
    case DDType_Long: return UDFType_LLong;
    case DDType_Int: return UDFType_Int;
    case DDType_Short: return UDFType_Short;
    case DDType_Char: return UDFType_Char;
    case DDType_ULLong:
    case DDType_ULong: return UDFType_ULLong;
    case DDType_UInt: return UDFType_UInt;
    case DDType_UShort: return UDFType_UShort;
    case DDType_UChar: return UDFType_UChar;
    default: return 0;
    }
}

// Storage of user quantities: blocks of 62 doubles, kept for the whole program run.
using Block = std::array<double, 62>;
std::vector<std::unique_ptr<Block>> userBlocks;
size_t userSlots = 0;

} // namespace

void *dictLookup(const char *name, int *valueType)
{
    // A faked entry may still change its type when the owner declares it: treat it as unknown
    // until then, so the name is linked later with its real type.
    tDDictEntry *e = DDictGetEntry(name);
    if (e == nullptr || DDictEntryIsFaked(e))
        return nullptr;
    *valueType = valueTypeOf(e->Type);
    return *valueType != 0 ? e : nullptr;
}

void dictPoke(void *entry, double value)
{
    DVA_Poke((tDDictEntry *)entry, value);
}

void *dictCreateUserDouble(const char *name)
{
    if (!DDictInitialized)
        return nullptr;
    const size_t perBlock = Block().size();
    if (userSlots == userBlocks.size() * perBlock)
        userBlocks.push_back(std::make_unique<Block>(Block{}));
    double *slot = &(*userBlocks.back())[userSlots++ % perBlock];
    DDefMeaning("user quantity an expression's assignment to a \"Qu::\" name created");
    if (tDDictEntry *e = DDefDouble(nullptr, name, "", slot, DVA_IO_Out))
        return e;
    // Zaf may refuse to publish it while the dictionary keeps the entry on this slot.
    tDDictEntry *kept = DDictGetEntry(name);
    return kept != nullptr && kept->Var == slot ? kept : nullptr;
}

} // namespace vqexpr
