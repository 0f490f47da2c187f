// The program's OSI messages against the published OSI 2.2.0 field table (descriptors written from
// the table, not from the program's .proto): the same types, and in each the same field numbers,
// labels, types and referenced types, and the same enum values. Names may differ.
#include "osi_reader.h"

#include "vqosi_sensordata.pb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;

// A type's name without its package: "osi.Lane.Type" and "vqosi.Lane.Type" are both "Lane.Type".
std::string local(const std::string &fullName)
{
    return fullName.substr(fullName.find('.') + 1);
}

void compareEnum(const EnumDescriptor *table, const EnumDescriptor *ours)
{
    std::set<int> a, b;
    for (int k = 0; k < table->value_count(); k++)
        a.insert(table->value(k)->number());
    for (int k = 0; k < ours->value_count(); k++)
        b.insert(ours->value(k)->number());
    EXPECT_EQ(a, b) << table->full_name();
}

void compareMessage(const Descriptor *table, const Descriptor *ours)
{
    EXPECT_EQ(table->field_count(), ours->field_count()) << table->full_name();
    for (int k = 0; k < table->field_count(); k++) {
        const FieldDescriptor *t = table->field(k);
        const FieldDescriptor *o = ours->FindFieldByNumber(t->number());
        SCOPED_TRACE(t->full_name());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->label(), t->label());
        EXPECT_EQ(o->type(), t->type());
        if (t->message_type() != nullptr) {
            EXPECT_EQ(local(o->message_type()->full_name()), local(t->message_type()->full_name()));
        }
        if (t->enum_type() != nullptr) {
            EXPECT_EQ(local(o->enum_type()->full_name()), local(t->enum_type()->full_name()));
        }
    }
    for (int k = 0; k < table->nested_type_count(); k++) {
        const Descriptor *n = ours->FindNestedTypeByName(table->nested_type(k)->name());
        ASSERT_NE(n, nullptr) << table->nested_type(k)->full_name();
        compareMessage(table->nested_type(k), n);
    }
    for (int k = 0; k < table->enum_type_count(); k++) {
        const EnumDescriptor *e = ours->FindEnumTypeByName(table->enum_type(k)->name());
        ASSERT_NE(e, nullptr) << table->enum_type(k)->full_name();
        compareEnum(table->enum_type(k), e);
    }
    EXPECT_EQ(table->nested_type_count(), ours->nested_type_count()) << table->full_name();
    EXPECT_EQ(table->enum_type_count(), ours->enum_type_count()) << table->full_name();
}

TEST(OsiLayout, EveryMessageAgreesWithThePublishedTable)
{
    const google::protobuf::FileDescriptor *table = osireader::table();
    ASSERT_NE(table, nullptr) << "no descriptors at " VQ_OSI_TABLE_DESC;
    ASSERT_GT(table->message_type_count(), 30);
    const DescriptorPool *ours = DescriptorPool::generated_pool();
    // The program's messages are linked in: their files are registered once this one is.
    ASSERT_NE(vqosi::SensorData::descriptor(), nullptr);
    std::set<std::string> tableTypes;
    for (int k = 0; k < table->message_type_count(); k++) {
        const Descriptor *t = table->message_type(k);
        tableTypes.insert(t->name());
        const Descriptor *o = ours->FindMessageTypeByName("vqosi." + t->name());
        ASSERT_NE(o, nullptr) << t->full_name();
        compareMessage(t, o);
    }
    // Nor do ours hold a message the table does not have.
    for (const char *file : {"vqosi_common.proto", "vqosi_object.proto", "vqosi_lane.proto", "vqosi_trafficsign.proto",
                             "vqosi_trafficlight.proto", "vqosi_roadmarking.proto", "vqosi_environment.proto",
                             "vqosi_groundtruth.proto", "vqosi_sensordata.proto"}) {
        const google::protobuf::FileDescriptor *f = ours->FindFileByName(file);
        ASSERT_NE(f, nullptr) << file;
        EXPECT_EQ(f->package(), "vqosi");
        for (int k = 0; k < f->message_type_count(); k++)
            EXPECT_EQ(tableTypes.count(f->message_type(k)->name()), 1u) << f->message_type(k)->full_name();
    }
}

} // namespace
