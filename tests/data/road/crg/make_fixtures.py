#!/usr/bin/env python3
"""Writes the OpenCRG surfaces of the road tests, in the format's public layout.

Each surface is a function z(u, v) on a grid of records u_i = i*du and long sections v_j; the
tests state the same functions. Run it again after a change: it rewrites every file here.

  straight.crg        text, double: a straight line, cross-section heights that are not 0 at the
                      border (0.015 v + 0.01 v^2 + 0.004 sin u)
  cobble_arc.crg      binary, single: an arc of radius 15 m from its heading channel, 5 cm records
                      and sections, a cobble pattern 0.02 sin(2 pi u / 0.4 + 0.7) cos(2 pi v / 0.4)
  banked.crg          text, double: a straight line with a banking channel 0.03 + 0.002 u over
                      long sections all at 0.1 m
  step_centre.crg     text, double: a straight line whose heights step by 0.2 m between the
                      records at u = 9.5 and 10 (plus 0.01 v)
  first_phi_nan.crg   binary, double: an arc of radius 30 m whose heading channel starts with NaN,
                      the header's start heading 0.2; heights 0.05 v
  platform.crg        text, double: a straight line, 0.25 m records, whose centre height steps
                      between 1.0 and 1.5 m every metre; a raised platform across (see platform_z)
  kinked_arc.crg      binary, single: an arc (heading 0.1 + u / 25) that turns by 64 degrees
                      between the records at u = 38 and 40, 2 m records, a gently rolling
                      surface (see kinked_z)
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, header, defs, rows, kind):
    """kind: 'LDFI' text double, 'KRBI' binary single, 'KDBI' binary double."""
    text = '$CT\nwritten for the road tests by make_fixtures.py\n$\n$ROAD_CRG\n' + header + '$\n'
    text += '$KD_DEFINITION\n#:' + kind + '\n' + ''.join('D:%s\n' % d for d in defs) + '$\n$$$$\n'
    data = text.encode('ascii')
    for row in rows:
        if kind == 'LDFI':
            data += (''.join('%20.12f' % v for v in row) + '\n').encode('ascii')
        else:
            data += b''.join(struct.pack('>d' if kind == 'KDBI' else '>f', v) for v in row)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def sections(vs):
    return ['long section at v = %.3f,m' % v for v in vs]


def main():
    # straight: start (10, 5), heading 0.3, 41 records every 0.25 m
    vs = [-1.0, -0.5, 0.0, 0.5, 1.0]
    write('straight.crg',
          'reference_line_start_x = 10.0\nreference_line_start_y = 5.0\nreference_line_start_phi = 0.3\n'
          'reference_line_increment = 0.25\n',
          sections(vs),
          [[0.015 * v + 0.01 * v * v + 0.004 * math.sin(0.25 * i) for v in vs] for i in range(41)], 'LDFI')

    # cobble arc: start (3, -2), heading channel 0.4 + u / 15 on 241 records every 5 cm
    vs = [-0.5 + 0.05 * j for j in range(21)]
    rows = []
    for i in range(241):
        u = 0.05 * i
        rows.append([0.4 + u / 15.0]
                    + [0.02 * math.sin(2 * math.pi * u / 0.4 + 0.7) * math.cos(2 * math.pi * v / 0.4) for v in vs])
    write('cobble_arc.crg',
          'reference_line_start_x = 3.0\nreference_line_start_y = -2.0\nreference_line_start_phi = 0.4\n'
          'reference_line_increment = 0.05\n',
          ['reference line phi,rad'] + sections(vs), rows, 'KRBI')

    # banked: heading 0, 21 records every 0.5 m
    vs = [-2.0, -1.0, 0.0, 1.0, 2.0]
    write('banked.crg',
          'reference_line_start_x = 0.0\nreference_line_start_y = 0.0\nreference_line_start_phi = 0.0\n'
          'reference_line_increment = 0.5\n',
          ['reference line banking,m/m'] + sections(vs),
          [[0.03 + 0.002 * 0.5 * i] + [0.1] * len(vs) for i in range(21)], 'LDFI')

    # stepped centre: heading 0, 41 records every 0.5 m
    vs = [-1.0, 0.0, 1.0]
    write('step_centre.crg',
          'reference_line_start_x = 0.0\nreference_line_start_y = 0.0\nreference_line_start_phi = 0.0\n'
          'reference_line_increment = 0.5\n',
          sections(vs),
          [[(0.2 if 0.5 * i >= 10.0 else 0.0) + 0.01 * v for v in vs] for i in range(41)], 'LDFI')

    # first heading NaN: start (1, 2), heading 0.2 + u / 30 on 51 records every 0.1 m
    vs = [-1.0, 0.0, 1.0]
    rows = []
    for i in range(51):
        phi = float('nan') if i == 0 else 0.2 + 0.1 * i / 30.0
        rows.append([phi] + [0.05 * v for v in vs])
    write('first_phi_nan.crg',
          'reference_line_start_x = 1.0\nreference_line_start_y = 2.0\nreference_line_start_phi = 0.2\n'
          'reference_line_increment = 0.1\n',
          ['reference line phi,rad'] + sections(vs), rows, 'KDBI')

    # platform: heading 0, 61 records every 0.25 m
    vs = [-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5]
    write('platform.crg',
          'reference_line_start_x = 0.0\nreference_line_start_y = 0.0\nreference_line_start_phi = 0.0\n'
          'reference_line_increment = 0.25\n',
          sections(vs), [[platform_z(0.25 * i, v) for v in vs] for i in range(61)], 'LDFI')

    # kinked arc: heading channel on 41 records every 2 m
    vs = [-1.25 + 0.25 * j for j in range(11)]
    write('kinked_arc.crg',
          'reference_line_start_x = 0.0\nreference_line_start_y = 0.0\nreference_line_start_phi = 0.1\n'
          'reference_line_increment = 2.0\n',
          ['reference line phi,rad'] + sections(vs),
          [[kinked_phi(i)] + [kinked_z(2.0 * i, v) for v in vs] for i in range(41)], 'KRBI')


def platform_z(u, v):
    centre = 1.0 if int(u + 1e-9) % 2 == 0 else 1.5
    return centre + 0.02 * v + (0.1 if abs(v) <= 1.0 + 1e-9 else 0.0)


def kinked_phi(i):
    return 0.1 + 2.0 * i / 25.0 + (math.radians(64.0) if i >= 20 else 0.0)


def kinked_z(u, v):
    return 0.3 + 0.01 * u + 0.03 * math.sin(0.7 * u) + 0.02 * v + 0.01 * v * v


if __name__ == '__main__':
    main()
