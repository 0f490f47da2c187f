// osi_reader.cpp — the descriptors of the published OSI field table and the decoding by them.
#include "osi_reader.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/unknown_field_set.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace osireader {

using namespace google::protobuf;

namespace {

// Message types are loaded at run time from a descriptor file, and serialised sensor data is
// decoded through reflection into a flat map from field path to text. The first use of any lookup
// builds the single shared table, and later calls reuse it. Decoding looks up the type, has the
// factory create a message of it, parses the bytes and walks the result recursively.
struct Table {
    // A pool of its own, so its "osi." names cannot clash with the same names in the process's
    // generated pool.
    DescriptorPool pool;
    const FileDescriptor *file = nullptr;
    // Declared after the pool because it points to it: members are destroyed in reverse order, so
    // the pool outlives the factory.
    DynamicMessageFactory factory{&pool};

    Table()
    {
        FileDescriptorSet set;
        std::ifstream in(VQ_OSI_TABLE_DESC, std::ios::binary);
        // On failure the pool stays empty and file null, so lookups return null and decoding
        // returns false.
        if (!set.ParseFromIstream(&in))
            return;
        // BuildFile needs a file's imports in the pool already, so the set must list them first.
        // The pointer kept is that of the last file.
        for (const FileDescriptorProto &f : set.file())
            file = pool.BuildFile(f);
    }
};

Table &tableData()
{
    // Built once, on the first call; a failed load is not retried.
    static Table t;
    return t;
}

std::string number(double v)
{
    char buf[40];
    // 17 significant digits let a double be read back exactly: 0.1 becomes 0.10000000000000001.
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void flatten(const Message &m, const std::string &path, std::map<std::string, std::string> &out)
{
    const Reflection *r = m.GetReflection();
    const UnknownFieldSet &unknown = r->GetUnknownFields(m);
    // Fields the table doesn't know become keys such as "UNKNOWN p.99"; repeats of one number
    // share a key.
    for (int k = 0; k < unknown.field_count(); k++)
        out["UNKNOWN " + path + "." + std::to_string(unknown.field(k).number())] = "";
    std::vector<const FieldDescriptor *> fields;
    // Lists only fields that are set and repeated ones that aren't empty, so an absent field
    // leaves no key.
    r->ListFields(m, &fields);
    for (const FieldDescriptor *f : fields) {
        const int n = f->is_repeated() ? r->FieldSize(m, f) : 1;
        for (int i = 0; i < n; i++) {
            // Under path "p", element 2 of a repeated field x is "p.x[2]", a singular one "p.x".
            const std::string here = path + "." + f->name() + (f->is_repeated() ? "[" + std::to_string(i) + "]" : "");
            const bool rep = f->is_repeated();
            switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_MESSAGE:
                // A nested message gets no key itself, only its fields do.
                flatten(rep ? r->GetRepeatedMessage(m, f, i) : r->GetMessage(m, f), here, out);
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                out[here] = number(rep ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f));
                break;
            case FieldDescriptor::CPPTYPE_ENUM:
                out[here] = std::to_string(rep ? r->GetRepeatedEnumValue(m, f, i) : r->GetEnumValue(m, f));
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                out[here] = (rep ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f)) ? "1" : "0";
                break;
            case FieldDescriptor::CPPTYPE_INT32:
                out[here] = std::to_string(rep ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f));
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                out[here] = std::to_string(rep ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f));
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                out[here] = std::to_string(rep ? r->GetRepeatedUInt32(m, f, i) : r->GetUInt32(m, f));
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                out[here] = std::to_string(rep ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f));
                break;
            // Types without a case, such as strings and floats, are flagged by key instead of
            // being dropped.
            default: out["UNEXPECTED " + here] = ""; break;
            }
        }
    }
}

} // namespace

const FileDescriptor *table()
{
    return tableData().file;
}

const Descriptor *messageType(const std::string &name)
{
    return tableData().pool.FindMessageTypeByName("osi." + name);
}

const EnumDescriptor *enumType(const std::string &name)
{
    return tableData().pool.FindEnumTypeByName("osi." + name);
}

bool decodeSensorData(const void *data, int size, const std::string &prefix, std::map<std::string, std::string> &out)
{
    const Descriptor *type = messageType("SensorData");
    if (type == nullptr)
        return false;
    // The factory owns the prototype, but the message from New() belongs to the caller.
    std::unique_ptr<Message> m(tableData().factory.GetPrototype(type)->New());
    if (!m->ParseFromArray(data, size))
        return false;
    // Reached only after a full parse, so a failure leaves out untouched.
    flatten(*m, prefix, out);
    return true;
}

} // namespace osireader
