// Layout test of the powertrain's public records: FMU adapters and user code bind to them by
// layout, so every record's members must stay in their order, with their widths, and nothing may
// be added between them. Each member must sit right behind the one before (after natural
// alignment) and the record must end behind its last member.
#include "GearBoxManual.h"
#include "PTStrategy.h"
#include "ParkLock.h"
#include "PowerTrain.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

namespace {

struct Member {
    const char *name;
    size_t offset, size, align;
};

#define M(T, m)                                                                             \
    Member                                                                                  \
    {                                                                                       \
#m, offsetof(T, m), sizeof(((T *)nullptr)->m), alignof(decltype(((T *)nullptr)->m)) \
    }

size_t alignUp(size_t at, size_t align)
{
    return (at + align - 1) / align * align;
}

template <class T> void expectLayout(const char *type, std::initializer_list<Member> members)
{
    size_t at = 0;
    for (const Member &m : members) {
        EXPECT_EQ(m.offset, alignUp(at, m.align)) << type << "." << m.name;
        at = m.offset + m.size;
    }
    EXPECT_EQ(sizeof(T), alignUp(at, alignof(T))) << type << ": a member is missing from the list";
}

constexpr size_t D = sizeof(double);

TEST(PTLayout, PowertrainInterfaceAndConfiguration)
{
    using C = tPowerTrain_CfgIF;
    expectLayout<C>("tPowerTrain_CfgIF",
                    {M(C, nWheels), M(C, Iyy), M(C, WheelRadius), M(C, Aero_Frcx), M(C, StartEngineWithSST),
                     M(C, PTKind), M(C, GBKind), M(C, nFGears), M(C, iFGear), M(C, nBGears), M(C, iBGear),
                     M(C, DL_iDiff_mean), M(C, Engine_rotv_max), M(C, Engine_rotv_idle), M(C, Velocity_max)});
    EXPECT_EQ(sizeof(C::iFGear), 43 * D);
    using I = tPowerTrain_IF;
    expectLayout<I>(
        "tPowerTrain_IF",
        {M(I, CfgIF),         M(I, Key),         M(I, SST),           M(I, SelectorCtrl),   M(I, GearNoTrg),
         M(I, Clutch),        M(I, Gas),         M(I, Brake),         M(I, Velocity),       M(I, UserSignal),
         M(I, WheelIn),       M(I, DriveSrcIn),  M(I, Ignition),      M(I, OperationState), M(I, OperationError),
         M(I, GearNo),        M(I, Engine_rotv), M(I, Trq_Supp2Bdy1), M(I, Trq_Supp2Bdy1B), M(I, Trq_Supp2BdyEng),
         M(I, DL_iDiff_mean), M(I, WheelOut)});
    EXPECT_EQ(sizeof(I::WheelIn), 8 * 4 * D);
    EXPECT_EQ(sizeof(I::DriveSrcIn), 8 * D);
    EXPECT_EQ(sizeof(I::WheelOut), 8 * 7 * D);
    EXPECT_EQ(sizeof(tPTTrq3), 3 * D);
    EXPECT_EQ(sizeof(tPTTrq2), 2 * D);
    using P = tPowerTrain_PreSimIF;
    expectLayout<P>("tPowerTrain_PreSimIF",
                    {M(P, GearNo), M(P, WheelRotv), M(P, rotv_in), M(P, rotv_out), M(P, Clutch)});
}

TEST(PTLayout, PublicRecordGathersTheComponentRecordsInOrder)
{
    using R = tPowerTrain;
    expectLayout<R>("PowerTrain", {M(R, EngineCU_IF),   M(R, Engine_IF),      M(R, Trq_Ext2E),    M(R, FuelFlow_ext),
                                   M(R, FuelLevel),     M(R, MotorCU_IF),     M(R, ISG_IF),       M(R, Motor_IF),
                                   M(R, TransmCU_IF),   M(R, Clutch_IF),      M(R, GearBox_IF),   M(R, GearBoxM_IF),
                                   M(R, Trq_Ext2GB_In), M(R, Trq_Ext2GB_Out), M(R, Inert_ExtIn),  M(R, Inert_ExtOut),
                                   M(R, i_Ext),         M(R, Retarder),       M(R, DriveLine_IF), M(R, Trq_ext),
                                   M(R, BatteryCU_IF),  M(R, PowerSupply_IF), M(R, OSRate),       M(R, PTControl_IF),
                                   M(R, PowerTrain_IF)});
    EXPECT_EQ(sizeof(R::Motor_IF), 8 * sizeof(tPTMotor_IF));
    using T = tPTRetarder;
    expectLayout<T>("Retarder", {M(T, Stage), M(T, Trq_R2GB_In), M(T, Trq_R2GB_Out)});
}

TEST(PTLayout, PrivateRecordHoldsTheSlotsInOrder)
{
    using R = tPowerTrain_Priv;
    expectLayout<R>("powerTrain", {M(R, PowerTrain), M(R, PTControl), M(R, PTEngineCU), M(R, PTEngine), M(R, PTMotorCU),
                                   M(R, PTMotor), M(R, PTTransmCU), M(R, PTClutch), M(R, PTGearBox), M(R, PTGearBoxM),
                                   M(R, PTDriveLine), M(R, PTBatteryCU), M(R, PTPowerSupply), M(R, WheelVxMin),
                                   M(R, IdleCtrl), M(R, dtPT)});
    EXPECT_EQ(sizeof(tPTKindOps8), 8 + 8 * sizeof(tModelOp));
    EXPECT_EQ(sizeof(tPTKindOps9), 8 + 9 * sizeof(tModelOp));
    EXPECT_EQ(offsetof(R, PTEngine.CfgIF) - offsetof(R, PTEngine), sizeof(tPTKindOps9) + sizeof(void *));
    EXPECT_EQ(sizeof(R::PTMotor), 9 * sizeof(tPTMotorSlot));
}

TEST(PTLayout, ControlRecords)
{
    using C = tPTControl_CfgIF;
    expectLayout<C>("tPTControl_CfgIF", {M(C, PTKind),
                                         M(C, ClKind),
                                         M(C, nMotor),
                                         M(C, nGearBoxM),
                                         M(C, nPlanetGear),
                                         M(C, nWheels),
                                         M(C, WheelRadius),
                                         M(C, Aero_Frcx),
                                         M(C, DL_iDiff_mean),
                                         M(C, DriveSource),
                                         M(C, BattLV),
                                         M(C, BattHV),
                                         M(C, Engine),
                                         M(C, ISG),
                                         M(C, Motor),
                                         M(C, GearBox),
                                         M(C, GearBoxM),
                                         M(C, PlanetGear),
                                         M(C, StartEngineWithSST),
                                         M(C, Velocity_max)});
    using MC = tPTControl_MachineCfg;
    expectLayout<MC>("tPTControl_CfgIF.ISG", {M(MC, Level), M(MC, Ratio), M(MC, MotTrqMap), M(MC, rotv_Mot_max),
                                              M(MC, GenTrqMap), M(MC, rotv_Gen_max)});
    using I = tPTControl_IF;
    expectLayout<I>("tPTControl_IF", {M(I, CfgIF),
                                      M(I, Key),
                                      M(I, SST),
                                      M(I, SelectorCtrl),
                                      M(I, GearNoTrg),
                                      M(I, Clutch),
                                      M(I, Gas),
                                      M(I, Brake),
                                      M(I, Velocity),
                                      M(I, UserSignal),
                                      M(I, ECU_Status),
                                      M(I, EngineIn),
                                      M(I, MCU_Status),
                                      M(I, ISGIn),
                                      M(I, MotorIn),
                                      M(I, TCU_Status),
                                      M(I, ClutchIn),
                                      M(I, GearBoxIn),
                                      M(I, GearBoxM_In),
                                      M(I, BCU_Status),
                                      M(I, BattLVIn),
                                      M(I, BattHVIn),
                                      M(I, PwrSupplyIn),
                                      M(I, WheelIn),
                                      M(I, DriveSrcIn),
                                      M(I, OperationState),
                                      M(I, OperationError),
                                      M(I, StrategyMode),
                                      M(I, Ignition),
                                      M(I, EngineOut),
                                      M(I, ISGOut),
                                      M(I, MotorOut),
                                      M(I, ClutchOut),
                                      M(I, GearBoxOut),
                                      M(I, GearBoxM_Out),
                                      M(I, PwrSupplyOut),
                                      M(I, WheelOut)});
    EXPECT_EQ(sizeof(I::PwrSupplyIn), 12 * D);
    using MI = tPTControl_MachineIn;
    expectLayout<MI>("tPTControl_IF.ISGIn",
                     {M(MI, rotv), M(MI, Trq), M(MI, TrqMot_max), M(MI, TrqGen_max), M(MI, PwrElec), M(MI, i_M2W)});
    using GI = tPTControl_GBIn;
    expectLayout<GI>("tPTControl_IF.GearBoxIn",
                     {M(GI, GearNo), M(GI, GearNo_dis), M(GI, Trq_DriveSrc_trg), M(GI, i), M(GI, rotv_in),
                      M(GI, rotv_out), M(GI, Trq_in), M(GI, Trq_out), M(GI, Clutch), M(GI, Clutch_dis)});
    EXPECT_EQ(sizeof(tPTControl_ClutchIn), 6 * D);
    using GO = tPTControl_GBOut;
    expectLayout<GO>("tPTControl_IF.GearBoxOut",
                     {M(GO, GearNoTrg), M(GO, GearNoTrg_dis), M(GO, set_ParkBrake), M(GO, i_trg), M(GO, rotv_in_trg),
                      M(GO, Trq_out_trg), M(GO, Clutch), M(GO, Clutch_dis)});
    using B = tPTControl_BattIn;
    expectLayout<B>("tPTControl_IF.BattLVIn",
                    {M(B, SOC), M(B, SOH), M(B, Current), M(B, AOC), M(B, Temp), M(B, Energy), M(B, Pwr_max)});
    using OI = tPTControlOSM_IF;
    expectLayout<OI>("tPTControlOSM_IF",
                     {M(OI, CfgIF), M(OI, Key), M(OI, SST), M(OI, SelectorCtrl), M(OI, GearNoTrg), M(OI, Clutch),
                      M(OI, Gas), M(OI, Brake), M(OI, Velocity), M(OI, UserSignal), M(OI, FuncReturn),
                      M(OI, OperationState), M(OI, OperationError), M(OI, OSMFunc)});
    using OC = tPTControlOSM_CfgIF;
    expectLayout<OC>("tPTControlOSM_CfgIF", {M(OC, StartEngineWithSST), M(OC, GBKind), M(OC, Func_used)});
    EXPECT_EQ(sizeof(OC::Func_used), 8 * sizeof(int));
    using S = tPTControl_Strategy;
    expectLayout<S>("ptControl", {M(S, SetManual), M(S, StrategyMode), M(S, StrategyMode_trg), M(S, StrategyMode_next),
                                  M(S, TrqRatio_f), M(S, PwrExploited), M(S, P_Eng_max), M(S, Consump), M(S, OSM_CfgIF),
                                  M(S, OSM_IF), M(S, OSM), M(S, GasInterpret)});
    using G = tGasInterpret;
    expectLayout<G>("tGasInterpret", {M(G, Mode), M(G, TrqZero), M(G, TrqFull), M(G, TrqRange), M(G, Curve),
                                      M(G, Trq_trg), M(G, rotv_idle), M(G, v_lim_TrqDrag)});
    using K = tPTConsump;
    expectLayout<K>("tPTConsump",
                    {M(K, Reset), M(K, StartDist), M(K, Fuel_l2kWh), M(K, Fuel_kWh2l), M(K, FuelOn), M(K, Fuel),
                     M(K, ElecOn), M(K, Elec), M(K, CombFOn), M(K, Comb_F), M(K, CombEOn), M(K, Comb_E)});
}

TEST(PTLayout, ControlUnitRecords)
{
    using E = tPTEngineCU_IF;
    expectLayout<E>("tPTEngineCU_IF",
                    {M(E, CfgIF), M(E, Ignition), M(E, set_ISC), M(E, Trq_trg), M(E, Trq), M(E, rotv_trg), M(E, rotv),
                     M(E, rot), M(E, FuelFlow), M(E, Status), M(E, FuelCutOff), M(E, Engine_on), M(E, Load),
                     M(E, TrqDrag), M(E, TrqFull), M(E, TrqOpt)});
    EXPECT_EQ(sizeof(E::Engine_on), 1u);
    using EC = tPTEngineCU_CfgIF;
    expectLayout<EC>("tPTEngineCU_CfgIF", {M(EC, rotv_off), M(EC, rotv_max), M(EC, rotv_idle), M(EC, rotv_opt),
                                           M(EC, TrqFull), M(EC, TrqDrag), M(EC, TrqOpt)});
    using T = tPTTransmCU_IF;
    expectLayout<T>("tPTTransmCU_IF",
                    {M(T, CfgIF), M(T, Ignition), M(T, SelectorCtrl), M(T, Load), M(T, ClutchIn), M(T, GearBoxIn),
                     M(T, GearBoxM_In), M(T, Status), M(T, ClutchOut), M(T, GearBoxOut), M(T, GearBoxM_Out)});
    using TI = tPTTransmCU_GBIn;
    expectLayout<TI>("tPTTransmCU_IF.GearBoxIn",
                     {M(TI, GearNo), M(TI, GearNo_dis), M(TI, i), M(TI, rotv_in), M(TI, rotv_in_trg), M(TI, rotv_out),
                      M(TI, Trq_in), M(TI, Trq_out), M(TI, Trq_out_trg), M(TI, Clutch), M(TI, Clutch_dis)});
    using TC = tPTTransmCU_ClutchIn;
    expectLayout<TC>("tPTTransmCU_IF.ClutchIn", {M(TC, rotv_in), M(TC, rotv_out), M(TC, rotv_out_trg), M(TC, Trq_in),
                                                 M(TC, Trq_out), M(TC, Trq_out_trg), M(TC, i_TrqIn2Out)});
    using TO = tPTTransmCU_GBOut;
    expectLayout<TO>("tPTTransmCU_IF.GearBoxOut",
                     {M(TO, GearNoTrg), M(TO, GearNoTrg_dis), M(TO, set_ParkBrake), M(TO, Trq_DriveSrc_trg),
                      M(TO, i_trg), M(TO, Clutch), M(TO, Clutch_dis)});
    using TF = tPTTransmCU_CfgIF;
    expectLayout<TF>("tPTTransmCU_CfgIF",
                     {M(TF, ClKind), M(TF, nGearBoxM), M(TF, GearBox), M(TF, GearBoxM), M(TF, AutoWithMan)});
    using TG = tPTTransmCU_GBCfg;
    expectLayout<TG>("tPTTransmCU_CfgIF.GearBox", {M(TG, GBKind), M(TG, ClKind), M(TG, nFGears), M(TG, iForwardGears),
                                                   M(TG, nBGears), M(TG, iBackwardGears)});
    using MI = tPTMotorCU_IF;
    expectLayout<MI>("tPTMotorCU_IF", {M(MI, CfgIF), M(MI, Ignition), M(MI, ISGIn), M(MI, MotorIn), M(MI, Status),
                                       M(MI, ISGOut), M(MI, MotorOut)});
    EXPECT_EQ(sizeof(tPTMotorCU_MachineIn), 5 * D);
    EXPECT_EQ(sizeof(tPTMotorCU_MachineOut), 3 * D);
    using MC = tPTMotorCU_CfgIF;
    expectLayout<MC>("tPTMotorCU_CfgIF", {M(MC, nMotor), M(MC, ISG), M(MC, Motor)});
    using BI = tPTBatteryCU_IF;
    expectLayout<BI>("tPTBatteryCU_IF", {M(BI, CfgIF),
                                         M(BI, Ignition),
                                         M(BI, Pwr_LV),
                                         M(BI, Pwr_HV1),
                                         M(BI, Pwr_HV2),
                                         M(BI, Voltage_LV),
                                         M(BI, Voltage_HV1),
                                         M(BI, Voltage_HV2),
                                         M(BI, Pwr_HV1toLV_trg),
                                         M(BI, Pwr_HV1toLV),
                                         M(BI, Pwr_HV1toHV2),
                                         M(BI, Pwr_HV1toLV_max),
                                         M(BI, Pwr_HV1toHV2_max),
                                         M(BI, Eta_HV1toLV),
                                         M(BI, Eta_HV1toHV2),
                                         M(BI, Status),
                                         M(BI, SOC_LV),
                                         M(BI, SOC_HV),
                                         M(BI, SOH_LV),
                                         M(BI, SOH_HV),
                                         M(BI, BattLV),
                                         M(BI, BattHV)});
    using PS = tPTPowerSupply_IF;
    expectLayout<PS>("tPTPowerSupply_IF",
                     {M(PS, CfgIF), M(PS, Pwr_HV1toLV_trg), M(PS, Pwr_LV), M(PS, Pwr_HV1), M(PS, Pwr_HV2),
                      M(PS, Pwr_HV1toLV), M(PS, Pwr_HV1toHV2), M(PS, Pwr_HV1toLV_max), M(PS, Pwr_HV1toHV2_max),
                      M(PS, Eta_HV1toLV), M(PS, Eta_HV1toHV2), M(PS, Voltage_LV), M(PS, Voltage_HV1),
                      M(PS, Voltage_HV2), M(PS, BattLV), M(PS, BattHV), M(PS, Pwr_LV_aux), M(PS, Pwr_HV1_aux),
                      M(PS, Pwr_HV2_aux)});
    EXPECT_EQ(sizeof(tPTBatteryCU_CfgIF), 8 * D);
    using MO = tPTMotor_IF;
    expectLayout<MO>("tPTMotor_IF", {M(MO, CfgIF), M(MO, rot), M(MO, rotv), M(MO, Voltage), M(MO, Load), M(MO, Trq),
                                     M(MO, Inert), M(MO, PwrElec)});
    using MF = tPTMotor_CfgIF;
    expectLayout<MF>("tPTMotor_CfgIF", {M(MF, Level), M(MF, Ratio), M(MF, MotTrqMap), M(MF, rotv_Mot_max),
                                        M(MF, GenTrqMap), M(MF, rotv_Gen_max)});
}

TEST(PTLayout, DrivetrainRecords)
{
    using E = tPTEngine_IF;
    expectLayout<E>("tPTEngine_IF", {M(E, CfgIF), M(E, Ignition), M(E, FuelCutOff), M(E, Load), M(E, FuelLevel),
                                     M(E, rot), M(E, rotv), M(E, Trq), M(E, Inert), M(E, FuelFlow)});
    using EC = tPTEngine_CfgIF;
    expectLayout<EC>("tPTEngine_CfgIF", {M(EC, FuelDensity), M(EC, rotv_off), M(EC, rotv_max), M(EC, rotv_idle),
                                         M(EC, rotv_opt), M(EC, TrqFull), M(EC, TrqDrag), M(EC, TrqOpt)});
    using C = tPTClutch_IF;
    expectLayout<C>("tPTClutch_IF",
                    {M(C, CfgIF), M(C, Pos), M(C, Inert_in), M(C, rot_out), M(C, rotv_out), M(C, Trq_in), M(C, rot_in),
                     M(C, rotv_in), M(C, Trq_out), M(C, Inert_out), M(C, i_TrqIn2Out), M(C, Trq_SuppInert)});
    using G = tPTGearBox_IF;
    expectLayout<G>("tPTGearBox_IF", {M(G, CfgIF),         M(G, GearNoTrg),
                                      M(G, GearNoTrg_dis), M(G, set_parkBrake),
                                      M(G, i_trg),         M(G, Inert_in),
                                      M(G, rot_out),       M(G, rotv_out),
                                      M(G, Trq_in),        M(G, ClutchIn),
                                      M(G, Clutch_dis_In), M(G, GearNo),
                                      M(G, GearNo_dis),    M(G, i),
                                      M(G, i_TrqIn2Out),   M(G, rot_in),
                                      M(G, rotv_in),       M(G, Trq_out),
                                      M(G, Inert_out),     M(G, Trq_SuppInert),
                                      M(G, ClutchOut),     M(G, Clutch_dis_Out)});
    EXPECT_EQ(sizeof(tPTGearBox_ClutchOut), 7 * D);
    using GC = tPTGearBox_CfgIF;
    expectLayout<GC>("tPTGearBox_CfgIF",
                     {M(GC, GBKind), M(GC, ClKind), M(GC, nFGears), M(GC, iFGear), M(GC, nBGears), M(GC, iBGear)});
    using DL = tPTDriveLine_IF;
    expectLayout<DL>("tPTDriveLine_IF",
                     {M(DL, CfgIF), M(DL, WheelIn), M(DL, DriveIn), M(DL, Trq_Supp2Bdy1), M(DL, Trq_Supp2Bdy1B),
                      M(DL, Trq_Supp2BdyEng), M(DL, iDiff_mean), M(DL, WheelOut), M(DL, DriveOut)});
    EXPECT_EQ(sizeof(DL::WheelIn), 8 * 3 * D);
    EXPECT_EQ(sizeof(DL::DriveIn), 8 * 2 * D);
    EXPECT_EQ(sizeof(DL::WheelOut), 8 * 5 * D);
    EXPECT_EQ(sizeof(DL::DriveOut), 8 * 10 * D);
    using DC = tPTDriveLine_CfgIF;
    expectLayout<DC>("tPTDriveLine_CfgIF",
                     {M(DC, nWheels), M(DC, Wheel_Iyy), M(DC, iDiff_mean), M(DC, ds), M(DC, nDriveSrc)});
}

TEST(PTLayout, DrivetrainKindRecords)
{
    using P = tPTGearBox_PreSimIF;
    expectLayout<P>("tPTGearBox_PreSimIF", {M(P, GearNo), M(P, rotv_out), M(P, ClutchPos), M(P, rotv_in)});
    using C = tPTClutch_PreSimIF;
    expectLayout<C>("tPTClutch_PreSimIF", {M(C, Pos), M(C, rotv_Engine)});
    using S = tGearShift;
    expectLayout<S>("tGearShift", {M(S, mode), M(S, nFGears), M(S, iFGear), M(S, nBGears), M(S, iBGear), M(S, nFit),
                                   M(S, GearNo), M(S, iGear), M(S, i), M(S, SwitchNGears), M(S, didt)});
    EXPECT_EQ(sizeof(S::iFGear), 43 * D);
    using L = tParkLock;
    expectLayout<L>("tParkLock", {M(L, Request), M(L, c), M(L, d), M(L, rot_Engaged)});
    using G = tGearBox_Manual;
    expectLayout<G>("tGearBox_Manual", {M(G, I_in), M(G, I_out), M(G, EtaF), M(G, EtaB), M(G, GearShift)});
    EXPECT_EQ(sizeof(G::EtaB), 43 * D);
    EXPECT_EQ(sizeof(tEngine_Dummy), 2 * D);
}

} // namespace
