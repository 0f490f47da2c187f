#!/usr/bin/env python3
"""osi_decode.py - a reader of the OSI sensor data written apart from the program: it decodes the
Protocol Buffers wire format by hand, with the OSI field numbers of its own table below, and
prints every value as "r<record>.<path> = <value>" (repeated messages get [index]).

Input: the dump of the test FMU osidump2, records of a double time, an int size and the bytes.
Fields the table does not know are printed as "UNKNOWN <path>.<number>"; a broken record as
"BROKEN <record>: <reason>". Needs nothing but Python 3."""
import struct
import sys

V, D, M = "varint", "double", "message"   # field kinds

# message name -> {field number: (name, kind, message name of a sub-message)}
SCHEMA = {
    "SensorData": {1: ("version", M, "InterfaceVersion"), 2: ("timestamp", M, "Timestamp"),
                   3: ("sensor_id", M, "Identifier"),
                   6: ("sensor_data_ground_truth", M, "SensorDataGroundTruth")},
    "SensorDataGroundTruth": {1: ("ground_truth", M, "GroundTruth")},
    "InterfaceVersion": {1: ("version_major", V, None), 2: ("version_minor", V, None),
                         3: ("version_patch", V, None)},
    "GroundTruth": {2: ("timestamp", M, "Timestamp"), 4: ("stationary_object", M, "StationaryObject"),
                    5: ("moving_object", M, "MovingObject"), 6: ("traffic_sign", M, "TrafficSign"),
                    7: ("traffic_light", M, "TrafficLight"), 8: ("road_marking", M, "RoadMarking"),
                    9: ("vehicle", M, "Vehicle"), 10: ("lane", M, "Lane"),
                    12: ("environmental_conditions", M, "EnvironmentalConditions")},
    "Timestamp": {1: ("seconds", V, None), 2: ("nanos", V, None)},
    "Identifier": {1: ("value", V, None)},
    "Vector3d": {1: ("x", D, None), 2: ("y", D, None), 3: ("z", D, None)},
    "Vector2d": {1: ("x", D, None), 2: ("y", D, None)},
    "Dimension3d": {1: ("length", D, None), 2: ("width", D, None), 3: ("height", D, None)},
    "Orientation3d": {1: ("roll", D, None), 2: ("pitch", D, None), 3: ("yaw", D, None)},
    "BaseMoving": {1: ("dimension", M, "Dimension3d"), 2: ("position", M, "Vector3d"),
                   3: ("orientation", M, "Orientation3d"), 4: ("velocity", M, "Vector3d"),
                   5: ("acceleration", M, "Vector3d"), 6: ("orientation_rate", M, "Orientation3d"),
                   7: ("base_polygon", M, "Vector2d")},
    "BaseStationary": {1: ("dimension", M, "Dimension3d"), 2: ("position", M, "Vector3d"),
                       3: ("orientation", M, "Orientation3d"), 4: ("base_polygon", M, "Vector2d")},
    "Vehicle": {1: ("id", M, "Identifier"), 2: ("base", M, "BaseMoving"), 3: ("type", V, None),
                4: ("light_state", M, "VehicleLightState"), 5: ("ego_vehicle", V, None),
                6: ("has_trailer", V, None), 7: ("trailer_id", M, "Identifier"),
                8: ("driver_id", M, "Identifier"), 9: ("bbcenter_to_rear", M, "Vector3d"),
                10: ("bbcenter_to_front", M, "Vector3d"), 11: ("assigned_lane_id", M, "Identifier")},
    "VehicleLightState": {1: ("indicator_state", V, None), 2: ("front_fog_light", V, None),
                          3: ("rear_fog_light", V, None), 4: ("head_light", V, None),
                          5: ("high_beam", V, None), 6: ("reversing_light", V, None),
                          7: ("brake_light_state", V, None),
                          8: ("license_plate_illumination_rear", V, None)},
    "MovingObject": {1: ("id", M, "Identifier"), 2: ("base", M, "BaseMoving"), 3: ("type", V, None)},
    "StationaryObject": {1: ("id", M, "Identifier"), 2: ("base", M, "BaseStationary"),
                         3: ("type", V, None)},
    "Lane": {1: ("id", M, "Identifier"), 2: ("type", V, None), 3: ("structure", V, None),
             4: ("centerline", M, "Vector3d"), 5: ("lane_boundary", M, "LaneBoundary"),
             6: ("left_adjacent_lane_id", M, "Identifier"),
             7: ("right_adjacent_lane_id", M, "Identifier")},
    "LaneBoundary": {1: ("side", V, None), 2: ("type", V, None), 3: ("color", V, None),
                     4: ("boundary_line", M, "BoundaryPoint")},
    "BoundaryPoint": {1: ("position", M, "Vector3d"), 2: ("width", D, None), 3: ("height", D, None)},
    "TrafficSign": {1: ("id", M, "Identifier"), 2: ("base", M, "BaseStationary"), 3: ("type", V, None),
                    4: ("value", D, None), 5: ("variability", V, None),
                    6: ("supplementary_sign", M, "SupplementarySign"),
                    7: ("assigned_lane_id", M, "Identifier")},
    "SupplementarySign": {1: ("type", V, None), 2: ("value", D, None), 3: ("second_value", D, None)},
    "TrafficLight": {1: ("id", M, "Identifier"), 2: ("base", M, "BaseStationary"),
                     3: ("light_state", M, "TrafficLightState"), 4: ("type", V, None),
                     5: ("icon", V, None), 6: ("variability", V, None),
                     7: ("assigned_lane_id", M, "Identifier")},
    "TrafficLightState": {1: ("color", V, None), 2: ("mode", V, None)},
    "RoadMarking": {1: ("id", M, "Identifier"), 2: ("base", M, "BaseStationary"), 3: ("type", V, None),
                    4: ("color", V, None), 5: ("value", D, None),
                    6: ("assigned_lane_id", M, "Identifier")},
    "EnvironmentalConditions": {2: ("time_of_day", M, "TimeOfDay"), 3: ("atmospheric_pressure", D, None),
                                4: ("temperature", D, None), 6: ("precipitation", V, None),
                                7: ("fog", V, None)},
    "TimeOfDay": {1: ("seconds_since_midnight", V, None)},
}

# Message fields that OSI repeats; their elements are numbered in the paths.
REPEATED = {"stationary_object", "moving_object", "traffic_sign", "traffic_light", "road_marking",
            "vehicle", "lane", "base_polygon", "assigned_lane_id", "centerline", "lane_boundary",
            "left_adjacent_lane_id", "right_adjacent_lane_id", "boundary_line", "supplementary_sign"}


class Broken(Exception):
    pass


def varint(buf, pos):
    value, shift = 0, 0
    while True:
        if pos >= len(buf):
            raise Broken("varint runs past the end")
        b = buf[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        if not b & 0x80:
            return value, pos
        shift += 7
        if shift > 63:
            raise Broken("varint too long")


def decode(buf, message, path, out):
    table = SCHEMA[message]
    counts = {}
    pos = 0
    while pos < len(buf):
        key, pos = varint(buf, pos)
        number, wire = key >> 3, key & 7
        field = table.get(number)
        if wire == 0:
            raw, pos = varint(buf, pos)
        elif wire == 1:
            if pos + 8 > len(buf):
                raise Broken("fixed64 runs past the end")
            raw = buf[pos:pos + 8]
            pos += 8
        elif wire == 2:
            size, pos = varint(buf, pos)
            if pos + size > len(buf):
                raise Broken("length runs past the end")
            raw = buf[pos:pos + size]
            pos += size
        elif wire == 5:
            raw = buf[pos:pos + 4]
            pos += 4
        else:
            raise Broken("wire type %d" % wire)
        if field is None:
            out.append("UNKNOWN %s.%d" % (path, number))
            continue
        name, kind, sub = field
        expected = {V: 0, D: 1, M: 2}[kind]
        if wire != expected:
            out.append("UNKNOWN %s.%s wire %d" % (path, name, wire))
            continue
        here = path + "." + name
        if name in REPEATED:
            here += "[%d]" % counts.get(name, 0)
            counts[name] = counts.get(name, 0) + 1
        if kind == M:
            decode(raw, sub, here, out)
        elif kind == D:
            out.append("%s = %.17g" % (here, struct.unpack("<d", raw)[0]))
        else:
            out.append("%s = %d" % (here, raw))


def main():
    data = open(sys.argv[1], "rb").read()
    pos, record = 0, 0
    lines = []
    while pos + 12 <= len(data):
        t, size = struct.unpack_from("<di", data, pos)
        pos += 12
        body = data[pos:pos + size]
        pos += size
        lines.append("r%d.t = %.17g" % (record, t))
        lines.append("r%d.size = %d" % (record, size))
        try:
            decode(body, "SensorData", "r%d" % record, lines)
        except Broken as e:
            lines.append("BROKEN %d: %s" % (record, e))
        record += 1
    lines.append("records = %d" % record)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
