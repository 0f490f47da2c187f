// osi_reader.h — a reader of OSI sensor data written apart from the program: its descriptors come
// from the published OSI 2.2.0 field table (the build writes them from the table, package "osi"),
// not from the program's messages. Decoded values are listed by their path, repeated elements
// with their index, e.g. "ground_truth.global_ground_truth.vehicle[1].base.dimension.height".
#pragma once

#include <google/protobuf/descriptor.h>

#include <map>
#include <string>

namespace osireader {

// The message type of the table by its name without the package ("SensorData", "Lane.Type" is an
// enum: see enumType); null when the table has none.
const google::protobuf::Descriptor *messageType(const std::string &name);
const google::protobuf::EnumDescriptor *enumType(const std::string &name);
// Every message type and enum of the table.
const google::protobuf::FileDescriptor *table();

// Decodes one serialised SensorData into `out` under `prefix` ("<prefix>.<path>" = value): doubles
// with 17 digits, integers, enums and booleans as numbers. A field the table does not know (or
// knows with another wire type) is listed as "UNKNOWN <prefix>.<path>.<number>"; false when the
// bytes are no message at all.
bool decodeSensorData(const void *data, int size, const std::string &prefix, std::map<std::string, std::string> &out);

} // namespace osireader
