#!/usr/bin/env python3
"""Reference values of the Magic Formula tire kinds, worked out apart from the C++ code.

Writes the coefficient fixtures (tire property files *.tir and the same coefficients as infofile
keys *.keys) and mf_reference.tsv: for each case the inputs of one steady-state step and the
expected forces and torques. The equations are the published Magic Formula 5.2 and 6.1 with the
wrapper of the MF52/MF61 kinds (effective radius, 6.1 free radius and vertical load from the
loaded radius, road friction ratio, rolling-resistance laws). Run it from any directory; it only
needs the standard library.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------
# coefficient sets (our own data sets, not taken from any product)

MF61_A = {
    'MDI_HEADER': {'FILE_TYPE': "'tir'", 'FILE_VERSION': '3.0', 'FILE_FORMAT': "'ASCII'"},
    'UNITS': {'LENGTH': "'meter'", 'FORCE': "'newton'", 'ANGLE': "'radians'", 'MASS': "'kg'",
              'TIME': "'second'"},
    'MODEL': {'FITTYP': '61', 'TYRESIDE': "'LEFT'", 'LONGVL': '16.7', 'VXLOW': '1',
              'PROPERTY_FILE_FORMAT': "'USER'", 'USE_MODE': '4'},
    'DIMENSION': {'UNLOADED_RADIUS': '0.3135', 'WIDTH': '0.205', 'RIM_RADIUS': '0.1905',
                  'RIM_WIDTH': '0.152', 'ASPECT_RATIO': '0.6'},
    'OPERATING_CONDITIONS': {'INFLPRES': '220000', 'NOMPRES': '220000'},
    'INERTIA': {'MASS': '9.3', 'IXX': '0.391', 'IYY': '0.736', 'BELT_MASS': '7', 'BELT_IXX': '0.34',
                'BELT_IYY': '0.6', 'GRAVITY': '-9.81'},
    'VERTICAL': {'FNOMIN': '4850', 'VERTICAL_STIFFNESS': '210000', 'VERTICAL_DAMPING': '50',
                 'MC_CONTOUR_A': '0', 'MC_CONTOUR_B': '0', 'BREFF': '8.4', 'DREFF': '0.26',
                 'FREFF': '0.075', 'Q_RE0': '0.997', 'Q_V1': '7.7e-4', 'Q_V2': '0.047',
                 'Q_FZ2': '1.0e-4', 'Q_FCX': '0', 'Q_FCY': '0', 'PFZ1': '0.71', 'Q_CAM': '0'},
    'STRUCTURAL': {'LONGITUDINAL_STIFFNESS': '358000', 'LATERAL_STIFFNESS': '102700',
                   'YAW_STIFFNESS': '4080', 'PCFX1': '0.175', 'PCFX2': '0', 'PCFX3': '0',
                   'PCFY1': '0.164', 'PCFY2': '0', 'PCFY3': '0.25'},
    'LONG_SLIP_RANGE': {'KPUMIN': '-1.5', 'KPUMAX': '1.5'},
    'SLIP_ANGLE_RANGE': {'ALPMIN': '-1.57', 'ALPMAX': '1.57'},
    'INCLINATION_ANGLE_RANGE': {'CAMMIN': '-0.2618', 'CAMMAX': '0.2618'},
    'VERTICAL_FORCE_RANGE': {'FZMIN': '100', 'FZMAX': '10700'},
    'INFLATION_PRESSURE_RANGE': {'PRESMIN': '100000', 'PRESMAX': '400000'},
    'SCALING_COEFFICIENTS': {k: '1' for k in (
        'LFZO', 'LCX', 'LMUX', 'LEX', 'LKX', 'LHX', 'LVX', 'LCY', 'LMUY', 'LEY', 'LKY', 'LHY', 'LVY',
        'LTR', 'LRES', 'LXAL', 'LYKA', 'LVYKA', 'LS', 'LKYC', 'LKZC', 'LMUV', 'LMX', 'LMY', 'LVMX',
        'LSGKP', 'LSGAL', 'LMP', 'LGAX', 'LGAY', 'LGAZ')},
    'LONGITUDINAL_COEFFICIENTS': {
        'PCX1': '1.58', 'PDX1': '1.04', 'PDX2': '-0.083', 'PDX3': '0', 'PEX1': '0.111', 'PEX2': '0.314',
        'PEX3': '0', 'PEX4': '0.0017', 'PKX1': '21.7', 'PKX2': '13.7', 'PKX3': '-0.41', 'PHX1': '2.2e-4',
        'PHX2': '1.2e-3', 'PVX1': '2.0e-5', 'PVX2': '1.1e-4', 'PPX1': '-0.35', 'PPX2': '0.38',
        'PPX3': '-0.096', 'PPX4': '0.065', 'RBX1': '13.0', 'RBX2': '9.7', 'RBX3': '0', 'RCX1': '0.9995',
        'REX1': '-0.44', 'REX2': '-0.47', 'RHX1': '-1.0e-4'},
    'OVERTURNING_COEFFICIENTS': {
        'QSX1': '-0.0078', 'QSX2': '1.19', 'QSX3': '0.014', 'QSX4': '4.9', 'QSX5': '1.02',
        'QSX6': '22.8', 'QSX7': '0.71', 'QSX8': '-0.023', 'QSX9': '0.66', 'QSX10': '0.28',
        'QSX11': '5.35', 'QSX12': '0', 'QSX13': '0', 'QSX14': '0', 'PPMX1': '0'},
    'LATERAL_COEFFICIENTS': {
        'PCY1': '1.34', 'PDY1': '0.88', 'PDY2': '-0.065', 'PDY3': '0', 'PEY1': '-0.81', 'PEY2': '-0.60',
        'PEY3': '0.099', 'PEY4': '-6.7', 'PEY5': '0', 'PKY1': '-15.3', 'PKY2': '1.72', 'PKY3': '0.37',
        'PKY4': '2.0', 'PKY5': '0', 'PKY6': '-0.90', 'PKY7': '-0.23', 'PHY1': '-1.8e-3', 'PHY2': '3.5e-3',
        'PVY1': '-6.6e-3', 'PVY2': '0.036', 'PVY3': '-0.16', 'PVY4': '-0.49', 'PPY1': '-0.63',
        'PPY2': '-0.065', 'PPY3': '-0.17', 'PPY4': '0.28', 'PPY5': '0', 'RBY1': '10.6', 'RBY2': '7.8',
        'RBY3': '2.0e-3', 'RBY4': '0', 'RCY1': '1.06', 'REY1': '0.315', 'REY2': '4.9e-3',
        'RHY1': '9.5e-3', 'RHY2': '9.8e-3', 'RVY1': '0.052', 'RVY2': '4.9e-4', 'RVY3': '0',
        'RVY4': '94.6', 'RVY5': '1.89', 'RVY6': '23.8'},
    'ROLLING_COEFFICIENTS': {'QSY1': '0.007', 'QSY2': '0', 'QSY3': '0.0015', 'QSY4': '8.5e-5',
                             'QSY5': '0', 'QSY6': '0', 'QSY7': '0.90', 'QSY8': '-0.41'},
    'ALIGNING_COEFFICIENTS': {
        'QBZ1': '12.0', 'QBZ2': '-1.33', 'QBZ3': '0', 'QBZ4': '0.176', 'QBZ5': '-0.149', 'QBZ6': '0',
        'QBZ9': '34.5', 'QBZ10': '0', 'QCZ1': '1.29', 'QDZ1': '0.091', 'QDZ2': '-0.0057',
        'QDZ3': '0.378', 'QDZ4': '0', 'QDZ6': '0.0017', 'QDZ7': '-0.0021', 'QDZ8': '-0.143',
        'QDZ9': '0.0092', 'QDZ10': '0', 'QDZ11': '0', 'QEZ1': '-1.79', 'QEZ2': '0.90', 'QEZ3': '0',
        'QEZ4': '0.29', 'QEZ5': '-0.68', 'QHZ1': '1.4e-3', 'QHZ2': '2.4e-3', 'QHZ3': '0.25',
        'QHZ4': '-0.21', 'PPZ1': '-0.44', 'PPZ2': '0', 'SSZ1': '0.0092', 'SSZ2': '0.039',
        'SSZ3': '0', 'SSZ4': '0'},
    'TURNSLIP_COEFFICIENTS': {
        'PDXP1': '0.4', 'PDXP2': '0', 'PDXP3': '0', 'PKYP1': '1', 'PDYP1': '0.4', 'PDYP2': '0',
        'PDYP3': '0', 'PDYP4': '0', 'PHYP1': '1', 'PHYP2': '0.15', 'PHYP3': '0', 'PHYP4': '-4',
        'PECP1': '0.5', 'PECP2': '0', 'QDTP1': '10', 'QCRP1': '0.2', 'QCRP2': '0.1', 'QBRP1': '0.1',
        'QDRP1': '1', 'QDRP2': '-1.5'},
}


def variant(base, changes):
    out = {s: dict(v) for s, v in base.items()}
    for section, keys in changes.items():
        out.setdefault(section, {}).update(keys)
    return out


# Every load-, pressure-, camber- and shift-dependence coefficient non-zero.
MF61_B = variant(MF61_A, {
    'VERTICAL': {'Q_FCX': '0.12', 'Q_FCY': '0.21', 'Q_FZ2': '15'},
    'SCALING_COEFFICIENTS': {'LFZO': '1.05', 'LCX': '0.98', 'LMUX': '0.95', 'LEX': '1.02', 'LKX': '1.03',
                             'LHX': '1.1', 'LVX': '0.9', 'LCY': '1.01', 'LMUY': '0.97', 'LEY': '0.99',
                             'LKY': '1.04', 'LHY': '1.2', 'LVY': '0.8', 'LTR': '1.05', 'LRES': '0.9',
                             'LXAL': '1.1', 'LYKA': '0.95', 'LVYKA': '1.2', 'LS': '0.8', 'LKYC': '1.15',
                             'LKZC': '0.85', 'LMX': '1.1', 'LMY': '1.2', 'LVMX': '0.9', 'LMP': '1.1',
                             'LGAX': '0.9', 'LGAY': '1.1', 'LGAZ': '0.95'},
    'LONGITUDINAL_COEFFICIENTS': {'PDX3': '2.5', 'PEX3': '-0.12', 'PHX1': '1.5e-3', 'PHX2': '-2.1e-3',
                                  'PVX1': '0.012', 'PVX2': '-0.018', 'RBX3': '3.2', 'RHX1': '4.0e-3'},
    'OVERTURNING_COEFFICIENTS': {'QSX12': '0.35', 'QSX13': '0.045', 'QSX14': '0.12', 'PPMX1': '0.6'},
    'LATERAL_COEFFICIENTS': {'PDY3': '3.1', 'PEY5': '-2.2', 'PKY5': '0.65', 'PPY5': '0.4',
                             'PHY1': '4.0e-3', 'PHY2': '-3.1e-3', 'RBY4': '1.3', 'RVY3': '-0.8'},
    'ROLLING_COEFFICIENTS': {'QSY2': '0.012', 'QSY5': '1.3e-3', 'QSY6': '8.0e-4'},
    'ALIGNING_COEFFICIENTS': {'QBZ3': '-0.61', 'QBZ6': '0.5', 'QBZ10': '0.35', 'QDZ4': '-0.7',
                              'QDZ10': '0.04', 'QDZ11': '-0.02', 'QEZ3': '0.25', 'PPZ2': '0.3',
                              'SSZ3': '0.45', 'SSZ4': '-0.27'},
    'STRUCTURAL': {'PCFX2': '0.05', 'PCFX3': '0.1', 'PCFY2': '0.03'},
    'TURNSLIP_COEFFICIENTS': {'PDXP2': '0.3', 'PDXP3': '1.5', 'PDYP2': '-0.2', 'PDYP3': '0.6',
                              'PDYP4': '0.9', 'PHYP3': '-0.05', 'PECP2': '0.25'},
})

MF52_A = {
    'MDI_HEADER': {'FILE_TYPE': "'tir'", 'FILE_VERSION': '3.0', 'FILE_FORMAT': "'ASCII'"},
    'UNITS': {'LENGTH': "'meter'", 'FORCE': "'newton'", 'ANGLE': "'degrees'", 'MASS': "'kg'",
              'TIME': "'second'"},
    'MODEL': {'PROPERTY_FILE_FORMAT': "'MF_05'", 'USE_MODE': '4', 'VXLOW': '1', 'LONGVL': '16.5',
              'TYRESIDE': "'LEFT'"},
    'DIMENSION': {'UNLOADED_RADIUS': '0.344', 'WIDTH': '0.235', 'ASPECT_RATIO': '0.45',
                  'RIM_RADIUS': '0.2286', 'RIM_WIDTH': '0.2032'},
    'VERTICAL': {'VERTICAL_STIFFNESS': '250000', 'VERTICAL_DAMPING': '60', 'BREFF': '9.0',
                 'DREFF': '0.23', 'FREFF': '0.08', 'FNOMIN': '5000'},
    'LONG_SLIP_RANGE': {'KPUMIN': '-1.5', 'KPUMAX': '1.5'},
    'SLIP_ANGLE_RANGE': {'ALPMIN': '-90', 'ALPMAX': '90'},
    'INCLINATION_ANGLE_RANGE': {'CAMMIN': '-15', 'CAMMAX': '15'},
    'VERTICAL_FORCE_RANGE': {'FZMIN': '200', 'FZMAX': '12000'},
    'SCALING_COEFFICIENTS': {k: '1' for k in (
        'LFZO', 'LCX', 'LMUX', 'LEX', 'LKX', 'LHX', 'LVX', 'LGAX', 'LCY', 'LMUY', 'LEY', 'LKY', 'LHY',
        'LVY', 'LGAY', 'LTR', 'LRES', 'LGAZ', 'LXAL', 'LYKA', 'LVYKA', 'LS', 'LSGKP', 'LSGAL', 'LGYR',
        'LMX', 'LVMX', 'LMY')},
    'LONGITUDINAL_COEFFICIENTS': {
        'PCX1': '1.65', 'PDX1': '1.21', 'PDX2': '-0.037', 'PDX3': '0', 'PEX1': '0.34', 'PEX2': '0.08',
        'PEX3': '0', 'PEX4': '0', 'PKX1': '25.0', 'PKX2': '-0.2', 'PKX3': '0.18', 'PHX1': '0',
        'PHX2': '0', 'PVX1': '0', 'PVX2': '0', 'RBX1': '12.0', 'RBX2': '-10.0', 'RCX1': '1.0',
        'REX1': '0', 'REX2': '0', 'RHX1': '0', 'PTX1': '0.9', 'PTX2': '0.15', 'PTX3': '-0.3'},
    'OVERTURNING_COEFFICIENTS': {'QSX1': '0', 'QSX2': '0', 'QSX3': '0'},
    'LATERAL_COEFFICIENTS': {
        'PCY1': '1.2', 'PDY1': '1.02', 'PDY2': '-0.09', 'PDY3': '0.4', 'PEY1': '-0.7', 'PEY2': '-0.33',
        'PEY3': '0.04', 'PEY4': '-5.0', 'PKY1': '-20.0', 'PKY2': '1.8', 'PKY3': '0.5', 'PHY1': '0.002',
        'PHY2': '0', 'PHY3': '0.03', 'PVY1': '0.01', 'PVY2': '0', 'PVY3': '-0.2', 'PVY4': '0',
        'RBY1': '8.0', 'RBY2': '6.0', 'RBY3': '0', 'RCY1': '1.05', 'REY1': '0', 'REY2': '0',
        'RHY1': '0', 'RHY2': '0', 'RVY1': '0', 'RVY2': '0', 'RVY3': '0', 'RVY4': '0', 'RVY5': '1.9',
        'RVY6': '0', 'PTY1': '2.1', 'PTY2': '2.3'},
    'ROLLING_COEFFICIENTS': {'QSY1': '0.01', 'QSY2': '0', 'QSY3': '0', 'QSY4': '0'},
    'ALIGNING_COEFFICIENTS': {
        'QBZ1': '8.5', 'QBZ2': '-1.5', 'QBZ3': '0', 'QBZ4': '0.2', 'QBZ5': '-0.1', 'QBZ9': '16.0',
        'QBZ10': '0', 'QCZ1': '1.15', 'QDZ1': '0.1', 'QDZ2': '-0.004', 'QDZ3': '0.3', 'QDZ4': '0',
        'QDZ6': '0.002', 'QDZ7': '0', 'QDZ8': '-0.1', 'QDZ9': '0', 'QEZ1': '-1.5', 'QEZ2': '0',
        'QEZ3': '0', 'QEZ4': '0.3', 'QEZ5': '0', 'QHZ1': '0.002', 'QHZ2': '0', 'QHZ3': '0.2',
        'QHZ4': '0', 'SSZ1': '0.02', 'SSZ2': '0', 'SSZ3': '0', 'SSZ4': '0', 'QTZ1': '0.2',
        'MBELT': '5.4'},
    'TURNSLIP_COEFFICIENTS': {
        'PDXP1': '0.4', 'PDXP2': '0', 'PDXP3': '0', 'PKYP1': '1', 'PDYP1': '0.4', 'PDYP2': '0',
        'PDYP3': '0', 'PDYP4': '0', 'PHYP1': '1', 'PHYP2': '0.15', 'PHYP3': '0', 'PHYP4': '-4',
        'PECP1': '0.5', 'PECP2': '0', 'QDTP1': '10', 'QCRP1': '0.2', 'QCRP2': '0.1', 'QBRP1': '0.1',
        'QDRP1': '1', 'QDRP2': '-1.5'},
}

MF52_B = variant(MF52_A, {
    'SCALING_COEFFICIENTS': {'LFZO': '0.95', 'LCX': '1.02', 'LMUX': '1.05', 'LEX': '0.97', 'LKX': '0.92',
                             'LHX': '1.3', 'LVX': '0.85', 'LGAX': '1.2', 'LCY': '0.98', 'LMUY': '1.03',
                             'LEY': '1.05', 'LKY': '0.9', 'LHY': '0.8', 'LVY': '1.25', 'LGAY': '0.9',
                             'LTR': '0.95', 'LRES': '1.15', 'LGAZ': '1.1', 'LXAL': '0.9', 'LYKA': '1.05',
                             'LVYKA': '0.8', 'LS': '1.2', 'LMX': '0.9', 'LVMX': '1.1', 'LMY': '0.85'},
    'LONGITUDINAL_COEFFICIENTS': {'PDX3': '1.8', 'PEX3': '-0.05', 'PEX4': '0.12', 'PHX1': '-1.2e-3',
                                  'PHX2': '2.6e-3', 'PVX1': '-0.011', 'PVX2': '0.014', 'REX1': '-0.3',
                                  'REX2': '0.2', 'RHX1': '3.1e-3'},
    'OVERTURNING_COEFFICIENTS': {'QSX1': '-0.012', 'QSX2': '0.9', 'QSX3': '0.021'},
    'LATERAL_COEFFICIENTS': {'PHY2': '-2.2e-3', 'PVY2': '0.025', 'PVY4': '-0.35', 'REY1': '0.2',
                             'REY2': '-0.05', 'RHY1': '0.011', 'RHY2': '-0.007', 'RVY1': '0.04',
                             'RVY2': '0.03', 'RVY3': '-0.5', 'RVY4': '40.0', 'RVY6': '18.0',
                             'RBY3': '0.004'},
    'ROLLING_COEFFICIENTS': {'QSY2': '0.02', 'QSY3': '0.002', 'QSY4': '1.5e-4'},
    'ALIGNING_COEFFICIENTS': {'QBZ3': '0.4', 'QBZ10': '0.25', 'QDZ4': '0.5', 'QDZ7': '-0.003',
                              'QDZ9': '0.02', 'QEZ2': '0.35', 'QEZ3': '-0.2', 'QEZ5': '0.4',
                              'QHZ2': '0.003', 'QHZ4': '-0.15', 'SSZ2': '0.05', 'SSZ3': '0.3',
                              'SSZ4': '-0.2'},
})

SETS = {'mf61_a': MF61_A, 'mf61_b': MF61_B, 'mf52_a': MF52_A, 'mf52_b': MF52_B}

PREFIX = {'MDI_HEADER': 'MDI_Header', 'UNITS': 'Units', 'MODEL': 'Model', 'DIMENSION': 'Dim',
          'OPERATING_CONDITIONS': 'OperCond', 'INERTIA': 'Inertia', 'SHAPE': 'Shape',
          'VERTICAL': 'Vertical', 'STRUCTURAL': 'Structur', 'LONG_SLIP_RANGE': 'Range',
          'SLIP_ANGLE_RANGE': 'Range', 'INCLINATION_ANGLE_RANGE': 'Range',
          'VERTICAL_FORCE_RANGE': 'Range', 'INFLATION_PRESSURE_RANGE': 'Range',
          'SCALING_COEFFICIENTS': 'Scale', 'LONGITUDINAL_COEFFICIENTS': 'Long',
          'OVERTURNING_COEFFICIENTS': 'OverTurn', 'LATERAL_COEFFICIENTS': 'Lat',
          'ROLLING_COEFFICIENTS': 'Roll', 'ALIGNING_COEFFICIENTS': 'Align',
          'TURNSLIP_COEFFICIENTS': 'Turn', 'CONTACT_COEFFICIENTS': 'Contact'}


def write_tir(name, data):
    """A property file as tire suppliers write them: comments, units after '$', a shape table."""
    lines = ['[MDI_HEADER]']
    for k, v in data['MDI_HEADER'].items():
        lines.append('%-25s= %s' % (k, v))
    lines += ['(COMMENTS)', '{comment_string}', "'Velmotra test tire %s'" % name,
              "'coefficients of our own, for tests only'", '',
              '$-------------------------------------------------------------------------units']
    for section, keys in data.items():
        if section == 'MDI_HEADER':
            continue
        if section != 'UNITS':
            lines.append('$' + '-' * 60 + section.lower())
        lines.append('[%s]' % section)
        for k, v in keys.items():
            lines.append('%-25s= %-15s $%s of %s' % (k, v, k.lower(), section.lower()))
    lines += ['$-----------------------------------------------------------shape', '[SHAPE]',
              '{radial width}', ' 1.0    0.0', ' 1.0    0.4', ' 0.95   0.9', ' 0.8    1.0', '']
    with open(os.path.join(HERE, name + '.tir'), 'w') as f:
        f.write('\n'.join(lines))


def write_keys(name, data, kind):
    lines = ['#INFOFILE1.1 - Do not remove this line!', 'FileIdent = Velmotra-Tire-%s' % kind]
    for section, keys in data.items():
        if section == 'MDI_HEADER':
            continue
        for k, v in keys.items():
            v = v.strip("'")
            lines.append('%s.%s = %s' % (PREFIX[section], k, v))
    with open(os.path.join(HERE, name + '.keys'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


def coefficients(data, overrides):
    p = {}
    for section, keys in data.items():
        for k, v in keys.items():
            p['%s.%s' % (PREFIX[section], k)] = v.strip("'")
    p.update(overrides)
    return p


# ---------------------------------------------------------------------------------------------
# the Magic Formula, written out formula by formula

def sgn(x):
    return -1.0 if x < 0 else 1.0


class MF:
    def __init__(self, p, v61):
        self.v61 = v61
        num = {}
        for k, v in p.items():
            try:
                num[k.split('.', 1)[1] if '.' in k else k] = float(v)
            except ValueError:
                pass
        self.c = num
        self.raw = p
        use = int(num.get('USE_MODE', 14)) % 100
        self.digit = use % 10 or 1
        for k in ('LFZO', 'LCX', 'LMUX', 'LEX', 'LKX', 'LHX', 'LVX', 'LCY', 'LMUY', 'LEY', 'LKY', 'LHY',
                  'LVY', 'LRES', 'LTR', 'LMX', 'LVMX', 'LMY', 'LXAL', 'LYKA', 'LVYKA', 'LS', 'LSGKP',
                  'LSGAL', 'LGYR', 'LMP', 'LGAX', 'LGAY', 'LGAZ', 'LKYC', 'LKZC'):
            self.c.setdefault(k, 1.0)
        self.c.setdefault('QBZ6', 0.0)
        self.c.setdefault('LONGVL', 10.0)
        if v61:
            R0, cz, Fz0 = num['UNLOADED_RADIUS'], num['VERTICAL_STIFFNESS'], num['FNOMIN']
            self.c.setdefault('Q_FZ1', math.sqrt(max(0.0, (cz * R0 / Fz0) ** 2 - 4 * num['Q_FZ2'])))

    def __getattr__(self, k):
        return self.c[k]

    def pressure(self, p_bar):
        if not self.v61:
            return 0.0, 1.0, self.VERTICAL_STIFFNESS
        p0 = self.NOMPRES * 1e-5
        dpi = (p_bar - p0) / p0
        return dpi, p_bar / p0, self.VERTICAL_STIFFNESS * (1 + self.PFZ1 * dpi)

    def free_radius(self, omega):
        if not self.v61:
            return self.UNLOADED_RADIUS
        R0 = self.UNLOADED_RADIUS
        return R0 * (self.Q_RE0 + self.Q_V1 * (R0 * omega / self.LONGVL) ** 2)

    def eff_radius(self, Fz, omega, cz):
        Fz0 = self.FNOMIN
        return self.free_radius(omega) - Fz0 / cz * (self.FREFF * Fz / Fz0 + self.DREFF * math.atan(self.BREFF * Fz / Fz0))

    def vertical_load(self, rloaded, omega, dpi, fx_prev, fy_prev):
        R0, Fz0 = self.UNLOADED_RADIUS, self.FNOMIN
        rho = self.free_radius(omega) - rloaded
        return ((1 + self.Q_V2 * abs(omega) * R0 / self.LONGVL - (self.Q_FCX * fx_prev / Fz0) ** 2
                 - (self.Q_FCY * fy_prev / Fz0) ** 2) * (1 + self.PFZ1 * dpi)
                * (self.Q_FZ1 * rho / R0 + self.Q_FZ2 * (rho / R0) ** 2) * Fz0)

    def forces(self, Fz, kappa, alpha, gamma, phi, phiF, Vx, dpi, pratio, mu_ratio, rloaded, vbelt):
        """Fx, Fy, Mx, My, Mz for one steady state; phiF is the turn slip with the camber part."""
        v61 = self.v61
        R0, Fz0 = self.UNLOADED_RADIUS, self.FNOMIN
        Fz0p = self.LFZO * Fz0
        dfz = (Fz - Fz0p) / Fz0p
        if not v61:
            dpi = 0.0
        eps = 1e-6
        turn = self.digit == 5
        comb = self.digit >= 4
        mux_s, muy_s = self.LMUX * mu_ratio, self.LMUY * mu_ratio
        if v61:
            mux_p = 10 * mux_s / (1 + 9 * mux_s)
            muy_p = 10 * muy_s / (1 + 9 * muy_s)
        else:
            mux_p, muy_p = mux_s, muy_s
        a_star = math.tan(alpha)
        cos_a = math.cos(alpha)
        g_x = gamma * self.LGAX
        g_y = math.sin(gamma * self.LGAY) if v61 else gamma * self.LGAY
        g_z = math.sin(gamma * self.LGAZ) if v61 else gamma * self.LGAZ

        # turn slip reduction factors
        z = dict.fromkeys(range(9), 1.0)
        eps_g = 0.0
        if turn:
            z[0] = 0.0
            eps_g = self.PECP1 * (1 + self.PECP2 * dfz)
            Bxp = self.PDXP1 * (1 + self.PDXP2 * dfz) * math.cos(math.atan(self.PDXP3 * kappa))
            z[1] = math.cos(math.atan(Bxp * R0 * phiF))
            Byp = self.PDYP1 * (1 + self.PDYP2 * dfz) * math.cos(math.atan(self.PDYP3 * a_star))
            z[2] = math.cos(math.atan(Byp * (R0 * abs(phiF) + self.PDYP4 * math.sqrt(R0 * abs(phiF)))))
            z[3] = math.cos(math.atan(self.PKYP1 * R0 ** 2 * phiF ** 2))
            z[5] = math.cos(math.atan(self.QDTP1 * R0 * phiF))
            z[6] = math.cos(math.atan(self.QBRP1 * R0 * phiF))

        # longitudinal force, pure slip
        SHx = (self.PHX1 + self.PHX2 * dfz) * self.LHX
        kx = kappa + SHx
        SVx = Fz * (self.PVX1 + self.PVX2 * dfz) * self.LVX * mux_p * z[1]
        Cx = self.PCX1 * self.LCX
        mux = (self.PDX1 + self.PDX2 * dfz) * (1 - self.PDX3 * g_x ** 2) * mux_s
        Kxk = Fz * (self.PKX1 + self.PKX2 * dfz) * math.exp(self.PKX3 * dfz) * self.LKX
        if v61:
            mux *= 1 + self.PPX3 * dpi + self.PPX4 * dpi ** 2
            Kxk *= 1 + self.PPX1 * dpi + self.PPX2 * dpi ** 2
        Dx = mux * Fz * z[1]
        Ex = min(1.0, (self.PEX1 + self.PEX2 * dfz + self.PEX3 * dfz ** 2) * (1 - self.PEX4 * sgn(kx)) * self.LEX)
        Bx = Kxk / (Cx * Dx + eps)
        Fx0 = Dx * math.sin(Cx * math.atan(Bx * kx - Ex * (Bx * kx - math.atan(Bx * kx)))) + SVx

        # lateral force, pure slip, at a camber g
        def lateral(g):
            if v61:
                Kya = (self.PKY1 * Fz0p * (1 + self.PPY1 * dpi) * (1 - self.PKY3 * abs(g))
                       * math.sin(self.PKY4 * math.atan(Fz / ((self.PKY2 + self.PKY5 * g ** 2) * (1 + self.PPY2 * dpi) * Fz0p)))
                       * z[3] * self.LKY)
                Kya0 = (self.PKY1 * Fz0p * (1 + self.PPY1 * dpi)
                        * math.sin(self.PKY4 * math.atan(Fz / (self.PKY2 * (1 + self.PPY2 * dpi) * Fz0p))) * z[3] * self.LKY)
                Kyg0 = Fz * (self.PKY6 + self.PKY7 * dfz) * (1 + self.PPY5 * dpi) * self.LKYC
            else:
                Kya0 = self.PKY1 * Fz0 * math.sin(2 * math.atan(Fz / (self.PKY2 * Fz0p))) * z[3] * self.LFZO * self.LKY
                Kya = Kya0 * (1 - self.PKY3 * abs(g))
                Kyg0 = self.PHY3 * Kya0 + Fz * (self.PVY3 + self.PVY4 * dfz)
            Kya_e = Kya + (eps if Kya >= 0 else -eps)
            SVyg = Fz * (self.PVY3 + self.PVY4 * dfz) * g * self.LKYC * muy_p * z[2]
            SVy = Fz * (self.PVY1 + self.PVY2 * dfz) * self.LVY * muy_p * z[2] + SVyg
            z4 = 1.0
            if turn:
                CHyp = self.PHYP1
                DHyp = self.PHYP2 + self.PHYP3 * dfz
                EHyp = min(self.PHYP4, 1.0)
                one_eps = 1 - eps_g
                KyRp0 = Kyg0 / (one_eps + (eps if one_eps >= 0 else -eps))
                BHyp = KyRp0 / (CHyp * DHyp * Kya0) if CHyp * DHyp * Kya0 != 0 else 0.0
                x = BHyp * R0 * phiF
                SHyp = DHyp * math.sin(CHyp * math.atan(x - EHyp * (x - math.atan(x))))
                z4 = 1 + SHyp - SVyg / Kya_e
            if v61:
                SHy = (self.PHY1 + self.PHY2 * dfz) * self.LHY + (Kyg0 * g - SVyg) / Kya_e * z[0] + z4 - 1
            else:
                SHy = (self.PHY1 + self.PHY2 * dfz) * self.LHY + self.PHY3 * g * z[0] + z4 - 1
            ay = a_star + SHy
            Cy = self.PCY1 * self.LCY
            muy = (self.PDY1 + self.PDY2 * dfz) * (1 - self.PDY3 * g ** 2) * muy_s
            if v61:
                muy *= 1 + self.PPY3 * dpi + self.PPY4 * dpi ** 2
                Ey = (self.PEY1 + self.PEY2 * dfz) * (1 + self.PEY5 * g ** 2 - (self.PEY3 + self.PEY4 * g) * sgn(ay)) * self.LEY
            else:
                Ey = (self.PEY1 + self.PEY2 * dfz) * (1 - (self.PEY3 + self.PEY4 * g) * sgn(ay)) * self.LEY
            Ey = min(Ey, 1.0)
            Dy = muy * Fz * z[2]
            By = Kya / (Cy * Dy + eps)
            Fy0 = Dy * math.sin(Cy * math.atan(By * ay - Ey * (By * ay - math.atan(By * ay)))) + SVy
            return dict(Fy0=Fy0, SHy=SHy, SVy=SVy, By=By, Cy=Cy, Dy=Dy, Kya=Kya, Kya_e=Kya_e, muy=muy)

        L = lateral(g_y)
        L0 = lateral(0.0)
        Fx, Fy = Fx0, L['Fy0']
        Gyk = 1.0

        def weight(B, C, E, x, shift):
            def curve(v):
                return math.cos(C * math.atan(B * v - E * (B * v - math.atan(B * v))))
            return max(curve(x) / (curve(shift) + 1e-6), 1e-10)

        if comb:
            Bxa = ((self.RBX1 + self.RBX3 * g_x ** 2) if v61 else self.RBX1) * math.cos(math.atan(self.RBX2 * kappa)) * self.LXAL
            Exa = min(self.REX1 + self.REX2 * dfz, 1.0)
            Fx = weight(Bxa, self.RCX1, Exa, a_star + self.RHX1, self.RHX1) * Fx0
            SHyk = self.RHY1 + self.RHY2 * dfz
            Byk = ((self.RBY1 + self.RBY4 * g_y ** 2) if v61 else self.RBY1) * math.cos(math.atan(self.RBY2 * (a_star - self.RBY3))) * self.LYKA
            Eyk = min(self.REY1 + self.REY2 * dfz, 1.0)
            DVyk = L['muy'] * Fz * (self.RVY1 + self.RVY2 * dfz + self.RVY3 * g_y) * math.cos(math.atan(self.RVY4 * a_star)) * z[2]
            SVyk = DVyk * math.sin(self.RVY5 * math.atan(self.RVY6 * kappa)) * self.LVYKA
            Gyk = weight(Byk, self.RCY1, Eyk, kappa + SHyk, SHyk)
            Fy = Gyk * L['Fy0'] + SVyk

        # aligning torque; the trail acts on the lateral force without its combined-slip shift SVyk:
        # 6.1 takes it at zero camber, 5.2 at the camber
        Lt = L0 if v61 else L
        SHt = self.QHZ1 + self.QHZ2 * dfz + (self.QHZ3 + self.QHZ4 * dfz) * g_z
        at = a_star + SHt
        ar = a_star + L['SHy'] + L['SVy'] / L['Kya_e']
        if v61:
            Bt = (self.QBZ1 + self.QBZ2 * dfz + self.QBZ3 * dfz ** 2) * (1 + self.QBZ5 * abs(g_z) + self.QBZ6 * g_z ** 2) * self.LKY / muy_s
            Dt = (Fz * (R0 / Fz0) * (self.QDZ1 + self.QDZ2 * dfz) * (1 - self.PPZ1 * dpi) * self.LTR
                  * (1 + self.QDZ3 * abs(g_z) + self.QDZ4 * g_z ** 2) * z[5])
            cam_r = ((self.QDZ8 + self.QDZ9 * dfz) * (1 + self.PPZ2 * dpi) + (self.QDZ10 + self.QDZ11 * dfz) * abs(g_z)) * g_z * self.LKZC
        else:
            Bt = (self.QBZ1 + self.QBZ2 * dfz + self.QBZ3 * dfz ** 2) * (1 + self.QBZ4 * g_z + self.QBZ5 * abs(g_z)) * self.LKY / muy_s
            Dt = Fz * (R0 / Fz0) * (self.QDZ1 + self.QDZ2 * dfz) * self.LTR * (1 + self.QDZ3 * g_z + self.QDZ4 * g_z ** 2) * z[5]
            cam_r = (self.QDZ8 + self.QDZ9 * dfz) * g_z
        Ct = self.QCZ1
        Et = min((self.QEZ1 + self.QEZ2 * dfz + self.QEZ3 * dfz ** 2)
                 * (1 + (self.QEZ4 + self.QEZ5 * g_z) * (2 / math.pi) * math.atan(Bt * Ct * at)), 1.0)
        Br = (self.QBZ9 * self.LKY / muy_s + self.QBZ10 * L['By'] * L['Cy']) * z[6]
        Cr = 1.0
        Mzphi = 0.0
        if turn:
            Mzp_inf = max(self.QCRP1 * abs(L['muy']) * R0 * Fz * math.sqrt(Fz / Fz0p) * self.LMP, 1e-10)
            Crp = self.QDRP1
            Erp = min(self.QDRP2, 1.0)
            sn = math.sin(0.5 * math.pi * Crp)
            Drp0 = Mzp_inf / (sn + (eps if sn >= 0 else -eps))
            Kzg0 = Fz * R0 * (self.QDZ8 + self.QDZ9 * dfz)
            if v61:
                Kzg0 *= (1 + self.PPZ2 * dpi) * self.LKZC
            d = Crp * Drp0 * (1 - eps_g)
            Brp = Kzg0 / (d + (eps if d >= 0 else -eps))
            x = Brp * R0 * phi_t_value[0]
            Mzphi = Drp0 * math.sin(Crp * math.atan(x - Erp * (x - math.atan(x))))
            z[8] = 1 + Mzphi
            Mzp90 = Mzp_inf * (2 / math.pi) * math.atan(self.QCRP2 * R0 * abs(phi)) * Gyk
            z[7] = (2 / math.pi) * math.acos(max(-1.0, min(1.0, Mzp90 / abs(Drp0))))
            Cr = z[7]
        Dr = Fz * R0 * ((self.QDZ6 + self.QDZ7 * dfz) * self.LRES * z[2] + cam_r * z[0]) * muy_s * cos_a + z[8] - 1
        if comb:
            ke = Kxk / L['Kya_e']
            at_eq = math.sqrt(at ** 2 + ke ** 2 * kappa ** 2) * sgn(at)
            ar_eq = math.sqrt(ar ** 2 + ke ** 2 * kappa ** 2) * sgn(ar)
            t = Dt * math.cos(Ct * math.atan(Bt * at_eq - Et * (Bt * at_eq - math.atan(Bt * at_eq)))) * cos_a
            Mzr = Dr * math.cos(Cr * math.atan(Br * ar_eq))
            s = R0 * (self.SSZ1 + self.SSZ2 * (Fy / Fz0p) + (self.SSZ3 + self.SSZ4 * dfz) * g_z) * self.LS
            Mz = -t * Gyk * Lt['Fy0'] + Mzr + s * Fx
        else:
            t0 = Dt * math.cos(Ct * math.atan(Bt * at - Et * (Bt * at - math.atan(Bt * at)))) * cos_a
            Mz = -t0 * Lt['Fy0'] + Dr * math.cos(Cr * math.atan(Br * ar))

        # overturning torque (camber unscaled)
        if v61:
            Mx = (R0 * Fz * self.LMX * (self.QSX1 * self.LVMX - self.QSX2 * gamma * (1 + self.PPMX1 * dpi)
                                        + self.QSX3 * Fy / Fz0
                                        + self.QSX4 * math.cos(self.QSX5 * math.atan(self.QSX6 * Fz / Fz0) ** 2)
                                        * math.sin(self.QSX7 * gamma + self.QSX8 * math.atan(self.QSX9 * Fy / Fz0))
                                        + self.QSX10 * math.atan(self.QSX11 * Fz / Fz0) * gamma)
                  + R0 * self.LMX * (Fy * (self.QSX13 + self.QSX14 * abs(gamma)) - Fz * self.QSX12 * gamma * abs(gamma)))
        else:
            Mx = R0 * Fz * (self.QSX1 * self.LVMX - self.QSX2 * gamma + self.QSX3 * Fy / Fz0) * self.LMX

        # rolling resistance
        if self.raw.get('Roll.Kind') == 'TrqLoadVel':
            V = 3.6 * abs(vbelt)
            g = lambda k, d: float(self.raw.get('Roll.' + k, d))
            My = abs((g('a', 0.1) + g('b', 2e-4) * V + g('c', 4e-7) * V * V) * g('Press', 220) ** g('alpha', -0.5)
                     * Fz ** g('beta', 1.04)) * rloaded
        elif self.QSY1 == 0 and self.QSY2 == 0:
            My = (Kxk * SHx + SVx) * R0
        else:
            V0 = float(self.raw.get('Roll.LONGVL', self.LONGVL))
            vr = Vx / V0
            base = self.QSY1 + self.QSY2 * Fx0 / Fz0 + self.QSY3 * abs(vr) + self.QSY4 * vr ** 4
            if v61:
                My = ((base + (self.QSY5 + self.QSY6 * Fz / Fz0) * gamma ** 2) * (Fz / Fz0) ** self.QSY7
                      * pratio ** self.QSY8 * R0 * Fz0 * self.LMY)
            else:
                My = base * R0 * Fz * self.LMY
        return Fx, Fy, Mx, My, Mz


phi_t_value = [0.0]   # steady state: the low-speed turn slip equals the turn slip


# ---------------------------------------------------------------------------------------------
# cases

def eval_step(mf, Fz, kappa, alpha, gamma, psidot, omega, Vx, dpi, pratio, mu, rloaded, Re):
    phi = psidot / max(abs(Vx), mf.VXLOW)
    phi_t_value[0] = phi
    vbelt = Re * omega
    return mf.forces(Fz, kappa, alpha, gamma, phi, phi, Vx, dpi, pratio, mu, rloaded, vbelt)


CASES = []


def case(name, set_name, use_mode, Fz, kappa=0.0, alpha=0.0, gamma=0.0, psidot=0.0, Vx=20.0, p_bar=2.2,
         mu=1.0, rloaded=None, steps=0, **overrides):
    overrides = {k.replace('__', '.'): str(v) for k, v in overrides.items()}
    if set_name.startswith('mf61') and p_bar != 2.2:
        overrides['OperCond.INFLPRES'] = repr(p_bar * 1e5)
    CASES.append((name, set_name, use_mode, overrides,
                  Fz, kappa, alpha, gamma, psidot, Vx, p_bar, mu, rloaded, steps))


# pure longitudinal slip (uncombined evaluation, no slip angle)
for s in ('mf61_a', 'mf52_a'):
    for Fz, kappa in ((4850, 0.02), (3000, -0.05), (6500, 0.15), (4000, -0.4)):
        case('%s_long_%d_%g' % (s, Fz, kappa), s, 3, Fz, kappa=kappa)
for s in ('mf61_b', 'mf52_b'):
    for Fz, kappa, gamma in ((4850, 0.03, 0.03), (2500, -0.08, -0.05), (7200, 0.25, 0.06)):
        case('%s_long_%d_%g' % (s, Fz, kappa), s, 3, Fz, kappa=kappa, gamma=gamma, p_bar=2.6)
# pure lateral slip
for s in ('mf61_a', 'mf52_a'):
    for Fz, alpha in ((4850, 0.02), (3000, -0.08), (6500, 0.2), (4000, -0.6)):
        case('%s_lat_%d_%g' % (s, Fz, alpha), s, 3, Fz, alpha=alpha)
for s in ('mf61_b', 'mf52_b'):
    for Fz, alpha, gamma in ((4850, 0.04, 0.03), (2500, -0.1, -0.05), (7200, 0.3, 0.06)):
        case('%s_lat_%d_%g' % (s, Fz, alpha), s, 3, Fz, alpha=alpha, gamma=gamma, p_bar=1.8)
# aligning torque with camber at the nominal load, without and with slip
for s, Fz in (('mf52_a', 5000), ('mf52_b', 5000), ('mf61_b', 4850)):
    for alpha, gamma in ((0.0, 0.04), (0.05, -0.06), (-0.12, 0.08)):
        case('%s_camber_%g_%g' % (s, alpha, gamma), s, 3, Fz, alpha=alpha, gamma=gamma)
# combined slip, with camber and road friction below the measured one
for s in ('mf61_a', 'mf61_b', 'mf52_a', 'mf52_b'):
    case('%s_combined' % s, s, 4, 5200, kappa=-0.07, alpha=0.09, gamma=0.04, mu=0.8, p_bar=2.4)
# combined slip with turn slip
for s in ('mf61_a', 'mf61_b', 'mf52_b'):
    case('%s_turnslip' % s, s, 5, 4600, kappa=0.04, alpha=-0.06, gamma=0.03, psidot=0.6, Vx=12.0, p_bar=2.3)
# the same with a cornering-stiffness exponent other than 2 and every curvature factor zero (the
# shortcuts of the C++ code for PKY4 = 2 and E = 0 must not be taken)
case('mf61_b_turnslip_shape', 'mf61_b', 5, 4600, kappa=0.04, alpha=-0.06, gamma=0.03, psidot=0.6, Vx=12.0,
     p_bar=2.3, Lat__PKY4=1.8, Long__PEX1=0, Long__PEX2=0, Long__PEX3=0, Long__PEX4=0, Lat__PEY1=0, Lat__PEY2=0,
     Lat__PEY3=0, Lat__PEY4=0, Lat__PEY5=0, Long__REX1=0, Long__REX2=0, Lat__REY1=0, Lat__REY2=0, Align__QEZ1=0,
     Align__QEZ2=0, Align__QEZ3=0, Turn__PHYP4=0, Turn__QDRP2=0)
# rolling-resistance laws: from the Fx shifts and the load-speed law
case('mf61_b_roll_shifts', 'mf61_b', 4, 4300, kappa=0.01, alpha=0.01, Roll__QSY1=0, Roll__QSY2=0)
case('mf52_a_roll_loadvel', 'mf52_a', 4, 4300, kappa=0.01, alpha=0.01, rloaded=0.32, Roll__Kind='TrqLoadVel',
     Roll__Press=250, Roll__b=3e-4)
# MF 6.1 vertical load from the loaded radius, two steps (the second with the first step's forces)
case('mf61_b_vertical', 'mf61_b', 4, 0, kappa=0.05, alpha=0.05, rloaded=0.2945, steps=2, p_bar=2.5)
case('mf61_a_vertical', 'mf61_a', 4, 0, kappa=-0.02, alpha=-0.03, rloaded=0.2901, steps=1)


def main():
    for name, data in SETS.items():
        write_tir(name, data)
        write_keys(name, data, 'MF61 1' if name.startswith('mf61') else 'MF52 3')
    rows = ['# name\tset\tuse_mode\toverrides\tsteps\tVx\tVy\tomega\tFz_in\trLoaded\tgamma\tpsidot\tpress_bar\tmu'
            '\tFz\tRe\tFx\tFy\tMx\tMy\tMz']
    for (name, set_name, use_mode, overrides, Fz, kappa, alpha, gamma, psidot, Vx, p_bar, mu, rloaded,
         steps) in CASES:
        v61 = set_name.startswith('mf61')
        p = coefficients(SETS[set_name], overrides)
        p['Model.USE_MODE'] = str(use_mode)
        mf = MF(p, v61)
        dpi, pratio, cz = mf.pressure(p_bar)
        Vy = Vx * math.tan(alpha)
        alpha_in = math.atan2(Vy, abs(Vx))
        if steps:
            # solve the wheel speed for the slip at the load of the first step
            omega = Vx / mf.UNLOADED_RADIUS
            for _ in range(200):
                fz = mf.vertical_load(rloaded, omega, dpi, 0.0, 0.0)
                omega = Vx * (1 + kappa) / mf.eff_radius(fz, omega, cz)
            fx_prev = fy_prev = 0.0
            for _ in range(steps):
                fz = mf.vertical_load(rloaded, omega, dpi, fx_prev, fy_prev)
                Re = mf.eff_radius(fz, omega, cz)
                k = (Re * omega - Vx) / abs(Vx)
                out = eval_step(mf, fz, k, alpha_in, gamma, psidot, omega, Vx, dpi, pratio, mu, rloaded, Re)
                fx_prev, fy_prev = out[0], out[1]
            rl = rloaded
        else:
            fz = Fz
            omega = Vx / mf.UNLOADED_RADIUS
            for _ in range(200):
                omega = Vx * (1 + kappa) / mf.eff_radius(fz, omega, cz)
            Re = mf.eff_radius(fz, omega, cz)
            k = (Re * omega - Vx) / abs(Vx)
            rl = rloaded if rloaded is not None else 0.3
            out = eval_step(mf, fz, k, alpha_in, gamma, psidot, omega, Vx, dpi, pratio, mu, rl, Re)
        ov = ';'.join('%s=%s' % kv for kv in overrides.items()) or '-'
        vals = [Vx, Vy, omega, Fz, rl, gamma, psidot, p_bar, mu, fz, Re] + list(out)
        rows.append('\t'.join([name, set_name, str(use_mode), ov, str(steps)] + [repr(float(v)) for v in vals]))
    with open(os.path.join(HERE, 'mf_reference.tsv'), 'w') as f:
        f.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()
