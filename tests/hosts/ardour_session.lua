-- Drives headless Ardour (ardour7-lua on its Dummy backend) for the DAW host
-- test: a session with one stereo track playing a file through the plug-in,
-- exported from its master bus as a 32-bit float WAV.
--
--   build DIR FORMAT PLUGIN INPUT FRAMES EXPORT_DIR [options]
--       creates the session, adds the plug-in (FORMAT lv2 or vst3, PLUGIN its
--       URI or name), applies the options, exports, saves
--       preset LABEL       load one of the plug-in's presets
--       set NAME=VALUE     set a control, in the units Ardour shows it in
--       ramp NAME FROM_S TO_S
--                          automation lane in Play: the control's maximum up
--                          to FROM_S seconds, a straight line to its minimum
--                          at TO_S, the minimum after
--   reopen DIR FRAMES EXPORT_DIR [BYPASSED_EXPORT_DIR]
--       opens the saved session and exports again; then, with the plug-in
--       bypassed as a user does from the mixer strip, once more, printing
--       `bypass port VALUE` when Ardour bypasses it through the plug-in's
--       lv2:enabled port (the plug-in then keeps running)
--
-- Each step prints `latency N` (the track's latency once it has settled) and
-- `shown NAME=VALUE` for every control of the plug-in, as Ardour's generic
-- editor, mixer strip and automation lanes show them; `build` also prints
-- `inserted NAME=VALUE` as they are when the plug-in has just been added, and
-- `offered NAME=KIND`, how the controls are offered: choice (a list of
-- labelled values), switch or slider.

local command = arg[1]
local floatExportPreset = "6f1c2b1e-5a4e-4c1a-9d3e-7e1a2b3c4d5e" -- float WAV, in the test's configuration
local trackName = "T"
local sampleRate = 48000
local superclockPerSample = 282240000 / sampleRate -- Ardour 7's time unit in the session file

local function fail(message)
  print("FAIL: " .. message)
  os.exit(1)
end

-- Lua's references to the session's objects must be gone before the session
-- is closed: destroyed after it, they crash or hang Ardour on exit.
local function closeSession()
  collectgarbage()
  collectgarbage()
  close_session()
end

local function wait(seconds) ARDOUR.LuaAPI.usleep(math.floor(seconds * 1e6)) end

local function pluginControls(processor)
  local automatable = processor:to_automatable()
  local controls = {}
  for parameter in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(parameter, false)
    if not control:isnil() and control:name() ~= "hidden" then
      controls[#controls + 1] = control
    end
  end
  return controls
end

-- Both formats name their controls after the parameters.
local function controlNamed(processor, name)
  for _, control in ipairs(pluginControls(processor)) do
    if control:name() == name then return control end
  end
  fail("no control " .. name)
end

local function printControls(label, processor)
  for _, control in ipairs(pluginControls(processor)) do
    print(label .. " " .. control:name() .. "=" .. control:get_value())
  end
end

-- Ardour names the controls of ports marked not for display "hidden": the
-- LV2's lv2:enabled port, which Ardour sets itself when it bypasses the plug-in.
local function printBypassPort(processor)
  local automatable = processor:to_automatable()
  for parameter in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(parameter, false)
    if not control:isnil() and control:name() == "hidden" then print("bypass port " .. control:get_value()) end
  end
end

local function printKinds(processor)
  for _, control in ipairs(pluginControls(processor)) do
    local desc = control:desc()
    local kind = desc.enumeration and "choice" or desc.toggled and "switch" or "slider"
    print("offered " .. control:name() .. "=" .. kind)
  end
end

local function settledLatency(track)
  local latency, stableFor = -1, 0
  for _ = 1, 100 do
    wait(0.05)
    local now = track:signal_latency()
    if now == latency then
      stableFor = stableFor + 1
      if stableFor >= 6 then return latency end
    else
      latency, stableFor = now, 0
    end
  end
  return latency
end

local function report(track, processor)
  print("latency " .. settledLatency(track))
  printControls("shown", processor)
end

local function exportTo(folder, frames)
  local export = Session:simple_export()
  if not export:set_preset(floatExportPreset) then fail("no float WAV export preset") end
  export:set_folder(folder)
  export:set_name("export")
  export:set_range(0, frames)
  if not export:run_export() then fail("the export failed") end
end

-- Ardour's Lua cannot import audio: the region goes into the saved session.
local function addRegion(dir, name, input, frames)
  local path = dir .. "/" .. name .. ".ardour"
  local file = assert(io.open(path))
  local xml = file:read("a")
  file:close()
  local source = '<Source name="%s" type="audio" flags="" id="%d" captured-for="' .. trackName
                 .. '" channel="%d" origin="" gain="1"/>'
  local sources = source:format(input, 900001, 0) .. source:format(input, 900002, 1)
  local region = '<Region name="input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="0"'
    .. ' import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0"'
    .. ' valid-transients="0" start="a0" length="a' .. math.floor(frames * superclockPerSample) .. '@a0"'
    .. ' sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0"'
    .. ' tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0"'
    .. ' fade-out-active="0" scale-amplitude="1" id="900003" type="audio" first-edit="nothing" source-0="900001"'
    .. ' source-1="900002" master-source-0="900001" master-source-1="900002" channels="2"/>'
  local edits
  xml, edits = xml:gsub("<Sources/>", "<Sources>" .. sources .. "</Sources>")
  if edits ~= 1 then fail("no empty source list in the session file") end
  xml, edits = xml:gsub('(<Playlist [^>]-name="' .. trackName .. '"[^>]-)/>', "%1>" .. region .. "</Playlist>")
  if edits ~= 1 then fail("no empty playlist for the track in the session file") end
  file = assert(io.open(path, "w"))
  file:write(xml)
  file:close()
end

local sessionName = "veltrane"

local function addTrack()
  local track = Session:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  -- A new track is connected to the master bus in the background; do it here.
  local outputs, master = track:output(), Session:master_out():input()
  outputs:disconnect_all(nil)
  for channel = 0, 1 do
    if outputs:connect(outputs:audio(channel), master:audio(channel):name(), nil) ~= 0 then
      fail("cannot connect the track to the master bus")
    end
  end
end

local function newSessionWithRegion(dir, input, frames)
  create_session(dir, sessionName, sampleRate)
  addTrack()
  Session:save_state("", false, false, false, false, false)
  closeSession()
  addRegion(dir, sessionName, input, frames)
  load_session(dir, sessionName)
end

local function addRamp(processor, name, fromSeconds, toSeconds)
  local control = controlNamed(processor, name)
  local list = control:alist()
  local function at(seconds) return Temporal.timepos_t(math.floor(seconds * sampleRate)) end
  list:add(at(0), control:upper(), false, false)
  list:add(at(fromSeconds), control:upper(), false, false)
  list:add(at(toSeconds), control:lower(), false, false)
  control:set_automation_state(ARDOUR.AutoState.Play)
end

local function build(format, plugin, frames, exportDir, options)
  local track = Session:route_by_name(trackName)
  local types = { lv2 = ARDOUR.PluginType.LV2, vst3 = ARDOUR.PluginType.VST3 }
  local processor = ARDOUR.LuaAPI.new_plugin(Session, plugin, types[format], "")
  if processor:isnil() then fail("Ardour cannot load the " .. format .. " plug-in " .. plugin) end
  track:add_processor_by_index(processor, 0, nil, true)
  printControls("inserted", processor)
  printKinds(processor)

  local i = 1
  while i <= #options do
    local option = options[i]
    if option == "preset" then
      local instance = processor:to_insert():plugin(0)
      local preset = instance:preset_by_label(options[i + 1])
      if preset == nil or not instance:load_preset(preset) then fail("no preset " .. options[i + 1]) end
      i = i + 2
    elseif option == "set" then
      local name, value = options[i + 1]:match("^(.-)=(.*)$")
      controlNamed(processor, name):set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
      i = i + 2
    elseif option == "ramp" then
      addRamp(processor, options[i + 1], tonumber(options[i + 2]), tonumber(options[i + 3]))
      i = i + 4
    else
      fail("unknown option " .. option)
    end
  end

  report(track, processor)
  exportTo(exportDir, frames)
  Session:save_state("", false, false, false, false, false)
end

local function reopen(frames, exportDir, bypassedExportDir)
  local track = Session:route_by_name(trackName)
  local processor = track:nth_plugin(0)
  report(track, processor)
  exportTo(exportDir, frames)
  if bypassedExportDir then
    processor:to_insert():enable(false)
    print("bypassed latency " .. settledLatency(track))
    printBypassPort(processor)
    exportTo(bypassedExportDir, frames)
  end
end

ARDOUR.config():set_hide_dummy_backend(false)
if command == "build" then
  newSessionWithRegion(arg[2], arg[5], tonumber(arg[6]))
  build(arg[3], arg[4], tonumber(arg[6]), arg[7], { table.unpack(arg, 8) })
elseif command == "reopen" then
  load_session(arg[2], sessionName)
  reopen(tonumber(arg[3]), arg[4], arg[5])
else
  print("usage: ardour7-lua ardour_session.lua build|reopen ...")
  os.exit(2)
end
closeSession()
