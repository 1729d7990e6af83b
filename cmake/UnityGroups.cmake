# Made by scripts/unity-groups.py; run it again after adding or renaming source files.
# pelorin_unity_group(<target> <group> <files...>): the files compiled together as one.

pelorin_unity_group(pelorin_app pelorin_app_1
  app/transmit/TxWindow.cpp)
pelorin_unity_group(pelorin_app pelorin_app_2
  app/mainwindow/Root.cpp
  app/scan/VfoRangeEditor.cpp)
pelorin_unity_group(pelorin_app pelorin_app_3
  app/memory/SkedDialog.cpp
  app/satellite/DopplerLink.cpp
  app/scan/MemoryScanner.cpp)
pelorin_unity_group(pelorin_app pelorin_app_4
  app/memory/RepeaterCodes.cpp
  app/remote/ServerWindow.cpp
  app/settings/ColorSwatches.cpp)
pelorin_unity_group(pelorin_app pelorin_app_5
  app/remote/RemoteServer.cpp
  app/settings/ColorDialog.cpp
  app/transmit/TxOffTimer.cpp)
pelorin_unity_group(pelorin_app pelorin_app_6
  app/accessories/Tooltips.cpp
  app/scope/ScopePicture.cpp
  app/settings/TransverterWindow.cpp
  app/windows/VfoDisplays.cpp)
pelorin_unity_group(pelorin_app pelorin_app_7
  app/cattest/CatTestWindow.cpp
  app/mainwindow/BarLabel.cpp
  app/mainwindow/CloneLink.cpp
  app/satellite/DopplerTracker.cpp)
pelorin_unity_group(pelorin_app pelorin_app_8
  app/mainwindow/TransmitWindowsLink.cpp
  app/memory/EditorWindow.cpp
  app/settings/AboutBox.cpp
  app/windows/PressAtOnce.cpp
  app/windows/Registrations.cpp)
pelorin_unity_group(pelorin_app pelorin_app_9
  app/settings/SerialPortDialog.cpp
  app/tones/DcsCodes.cpp
  app/tones/TonePart.cpp)
pelorin_unity_group(pelorin_app pelorin_app_10
  app/remote/RemoteProtocol.cpp
  app/settings/SettingsLink.cpp
  app/tones/DcsDialog.cpp
  app/voip/VoipCall.cpp)
pelorin_unity_group(pelorin_app pelorin_app_11
  app/memory/MemoryLists.cpp
  app/settings/Transverter.cpp
  app/tones/DecoderDialog.cpp
  app/tuning/EntryPart.cpp)
pelorin_unity_group(pelorin_app pelorin_app_12
  app/accessories/VoiceSwitch.cpp
  app/memory/MemoryRecall.cpp
  app/remote/ClientWindow.cpp
  app/voip/VoiceEngine.cpp)
pelorin_unity_group(pelorin_app pelorin_app_13
  app/clone/CloneWindows.cpp
  app/mainwindow/RootPoll.cpp
  app/mainwindow/TuningPartsLink.cpp
  app/scan/VfoScanWindow.cpp)
pelorin_unity_group(pelorin_app pelorin_app_14
  app/cluster/DdeLink.cpp
  app/scan/ScanFrames.cpp
  app/tones/EncoderDialog.cpp
  app/tuning/TuningPart.cpp)
pelorin_unity_group(pelorin_app pelorin_app_15
  app/cluster/ClusterWindow.cpp
  app/mainwindow/TransmitPartsLink.cpp
  app/memory/SpecialRecall.cpp
  app/remote/RemoteClient.cpp)
pelorin_unity_group(pelorin_app pelorin_app_16
  app/mainwindow/Diagnostics.cpp
  app/memory/EditorTables.cpp
  app/satellite/ArsRotor.cpp
  app/settings/UtcDialog.cpp)
pelorin_unity_group(pelorin_app pelorin_app_17
  app/mainwindow/ModeTonePartsLink.cpp
  app/mainwindow/Restart.cpp
  app/scan/VfoScanner.cpp
  app/settings/StepDialog.cpp
  app/windows/Windows.cpp)
pelorin_unity_group(pelorin_app pelorin_app_18
  app/clone/CloneImage.cpp
  app/cluster/DdeServerWindow.cpp
  app/mainwindow/DataFileNotice.cpp
  app/memory/SpecialSeams.cpp
  app/scope/BandScope.cpp)
pelorin_unity_group(pelorin_app pelorin_app_19
  app/mainwindow/Menus.cpp
  app/memory/MemoryListModel.cpp
  app/memory/StorePart.cpp
  app/settings/IntervalDialog.cpp
  app/windows/Station.cpp)
pelorin_unity_group(pelorin_app pelorin_app_20
  app/accessories/WaveBox.cpp
  app/scan/PriorityWatch.cpp
  app/scan/PriorityWindow.cpp
  app/tones/ToneLink.cpp
  app/transmit/Crossband.cpp)
pelorin_unity_group(pelorin_app pelorin_app_21
  app/mainwindow/MemoryWindowsLink.cpp
  app/memory/RowParse.cpp
  app/remote/StatusMirror.cpp
  app/scan/ScannerWindow.cpp
  app/transmit/TransmitPart.cpp
  app/windows/InputGate.cpp)
pelorin_unity_group(pelorin_app pelorin_app_22
  app/mainwindow/ButtonBar.cpp
  app/mainwindow/RootTransmit.cpp
  app/mainwindow/RootTuning.cpp
  app/satellite/ArsRotorWindow.cpp
  app/windows/AccessibleGate.cpp)
pelorin_unity_group(pelorin_app pelorin_app_23
  app/memory/MemoryPart.cpp
  app/memory/SpecialWrite.cpp
  app/modes/Modes.cpp
  app/settings/TunerDialog.cpp
  app/tones/DcsSend.cpp)
pelorin_unity_group(pelorin_app pelorin_app_24
  app/cattest/CatExchange.cpp
  app/clone/CloneTransfer.cpp
  app/mainwindow/RootCat.cpp
  app/transmit/RepeaterDialog.cpp)
pelorin_unity_group(pelorin_app pelorin_app_25
  app/mainwindow/Views.cpp
  app/remote/RemoteDispatch.cpp
  app/satellite/DopplerWindow.cpp
  app/voip/CallDialogs.cpp)
pelorin_unity_group(pelorin_app pelorin_app_26
  app/mainwindow/AccessoriesLink.cpp
  app/mainwindow/SettingsWindowsLink.cpp
  app/satellite/DopplerMath.cpp
  app/voip/VoipWindow.cpp)
pelorin_unity_group(pelorin_app pelorin_app_27
  app/cluster/ClusterLink.cpp
  app/memory/LogDialog.cpp
  app/modes/ModePart.cpp
  app/remote/RemoteDoor.cpp
  app/settings/ProgramSettings.cpp
  app/tones/ToneLamps.cpp)
pelorin_unity_group(pelorin_app pelorin_app_28
  app/accessories/Tuner.cpp
  app/memory/LogGrids.cpp
  app/memory/RecallLinks.cpp
  app/scope/BandScopeWindow.cpp
  app/scope/ScopeBars.cpp)
pelorin_unity_group(pelorin_app pelorin_app_29
  app/accessories/Clocks.cpp
  app/mainwindow/RootBandHome.cpp
  app/mainwindow/RootModes.cpp
  app/memory/MemoryStore.cpp
  app/remote/EventLog.cpp
  app/scope/ScopePlan.cpp
  app/settings/HomeChannelDialog.cpp
  app/tones/CtcssToneDialog.cpp
  app/tones/DcsPart.cpp
  app/windows/MeterTexts.cpp)
pelorin_unity_group(pelorin_app pelorin_app_30
  app/accessories/LevelDisplay.cpp
  app/mainwindow/MemoryPartsLink.cpp
  app/mainwindow/RemoteWindowsLink.cpp
  app/mainwindow/SatelliteLink.cpp
  app/mainwindow/ScanLink.cpp
  app/mainwindow/ScopeWindowLink.cpp
  app/mainwindow/TabOrder.cpp
  app/memory/Steps.cpp
  app/memory/TabStops.cpp
  app/remote/Accessories.cpp
  app/remote/RemoteLink.cpp
  app/satellite/EasyCommRotor.cpp
  app/settings/TipsDialog.cpp
  app/tones/CtcssTones.cpp
  app/transmit/ShiftVocabulary.cpp
  app/windows/WindowOpeners.cpp)
pelorin_unity_group(pelorin_platform pelorin_platform_1
  platform/DataFolder.cpp
  platform/DdeClient.cpp
  platform/EndWatch.cpp
  platform/PortReader.cpp
  platform/Pump.cpp
  platform/Speaker.cpp
  platform/WaveRecorder.cpp)
pelorin_unity_group(pelorin_platform pelorin_platform_2
  platform/CommPort.cpp
  platform/DdeServer.cpp
  platform/Desktop.cpp
  platform/SettingsStore.cpp)
pelorin_unity_group(pelorin_platform pelorin_platform_3
  platform/CommBackend.cpp
  platform/Database.cpp
  platform/GsmCodec.cpp
  platform/MessageBox.cpp
  platform/SerialBackend.cpp
  platform/WaveFile.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_1
  tests/test_clone.cpp
  tests/test_dialogs.cpp
  tests/test_release_in_step.cpp
  tests/test_store_armed.cpp
  tests/test_transmit.cpp
  tests/test_transverter.cpp
  tests/test_voip_sox.cpp
  tests/test_windows.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_2
  tests/test_clone_pty.cpp
  tests/test_dtmf_decoder.cpp
  tests/test_entry.cpp
  tests/test_exchange_wait.cpp
  tests/test_grids.cpp
  tests/test_priority.cpp
  tests/test_tab_order.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_3
  tests/test_crossband_link.cpp
  tests/test_cw_macros.cpp
  tests/test_dde.cpp
  tests/test_remote_client_panel.cpp
  tests/test_restart.cpp
  tests/test_scanner.cpp
  tests/test_tuner_voice.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_4
  tests/test_activity_stops.cpp
  tests/test_database_lock.cpp
  tests/test_lamps.cpp
  tests/test_memory.cpp
  tests/test_radio_late.cpp
  tests/test_remote_client.cpp
  tests/test_remote_server_door.cpp
  tests/test_sound_heard.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_5
  tests/test_message_box.cpp
  tests/test_rotor.cpp
  tests/test_settings_store.cpp
  tests/test_special_write.cpp
  tests/test_tuner.cpp
  tests/test_tuning.cpp
  tests/test_tuning_steps.cpp
  tests/test_tx_window.cpp
  tests/test_voip_heard.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_6
  tests/test_dde_server.cpp
  tests/test_dtmf_window.cpp
  tests/test_level_display.cpp
  tests/test_main.cpp
  tests/test_pty_frames.cpp
  tests/test_remote_server.cpp
  tests/test_sidetone_restart.cpp
  tests/test_startup.cpp
  tests/test_voip_engine.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_7
  tests/test_cluster.cpp
  tests/test_dtmf.cpp
  tests/test_link_thread.cpp
  tests/test_radio_commands.cpp
  tests/test_remote_window.cpp
  tests/test_tones_state.cpp
  tests/test_voip_call.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_8
  tests/test_ars_rotor_window.cpp
  tests/test_clock.cpp
  tests/test_clone_transfer.cpp
  tests/test_dtmf_fft.cpp
  tests/test_held_flow.cpp
  tests/test_modes.cpp
  tests/test_recorder.cpp
  tests/test_remote_server_flood.cpp
  tests/test_vfo_scan.cpp
  tests/test_voip_talk_end.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_9
  tests/test_ars.cpp
  tests/test_band_scope.cpp
  tests/test_cw_window.cpp
  tests/test_displays.cpp
  tests/test_poll.cpp
  tests/test_sound_server.cpp
  tests/test_tooltips.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_10
  tests/test_cw_engine.cpp
  tests/test_first_start.cpp
  tests/test_hangup.cpp
  tests/test_lampstate.cpp
  tests/test_memory_store.cpp
  tests/test_no_display.cpp
  tests/test_pelreset.cpp
  tests/test_pelxfer.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_11
  tests/test_cat_commands.cpp
  tests/test_editors.cpp
  tests/test_radio.cpp
  tests/test_scan_tx_unknown.cpp
  tests/test_sound_in.cpp
  tests/test_special_recall.cpp
  tests/test_views.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_12
  tests/test_cat_frame.cpp
  tests/test_catlink.cpp
  tests/test_ctcss.cpp
  tests/test_menus.cpp
  tests/test_press_at_once.cpp
  tests/test_remote_keying.cpp
  tests/test_settings_dialogs.cpp
  tests/test_toggle_actions.cpp
  tests/test_wave_recorder.cpp)
pelorin_unity_group(pelorin_tests pelorin_tests_13
  tests/test_accessories_header.cpp
  tests/test_cat_test.cpp
  tests/test_cw_keyer.cpp
  tests/test_dcs.cpp
  tests/test_doppler.cpp
  tests/test_pty_link.cpp
  tests/test_remote_door.cpp
  tests/test_tables.cpp
  tests/test_voice_keyer.cpp)
pelorin_unity_group(ft847sim_core ft847sim_core_1
  tests/sim/Ft847Sim.cpp
  tests/sim/SimBackend.cpp)
pelorin_unity_group(pelreset_core pelreset_core_1
  tools/reset/DatabaseFiles.cpp
  tools/reset/ResetDialog.cpp
  tools/reset/ResetFiles.cpp)
pelorin_unity_group(pelxfer_core pelxfer_core_1
  tools/xfer/XferFiles.cpp
  tools/xfer/XferWindow.cpp)
