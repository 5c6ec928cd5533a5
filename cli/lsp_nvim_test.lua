-- Neovim as the language server's client, set up as the README says: opens the fixture,
-- which starts `quillane lsp` for it,
-- waits for the diagnostics, asks for a hover on `v0` and for the quick fixes of its line,
-- applies the first and waits for the diagnostics again, opens the preview and edits the
-- buffer until the preview follows, and writes what came back, one
-- item a line, to $QUILLANE_OUTPUT. Runs with `nvim --headless -u NONE`; Neovim 0.7 or later.
local binary = os.getenv('QUILLANE_BINARY')
local fixture = os.getenv('QUILLANE_FIXTURE')
local output = os.getenv('QUILLANE_OUTPUT')
local lines = {}

local function finish(status)
  local file = assert(io.open(output, 'w'))
  file:write(table.concat(lines, '\n'), '\n')
  file:close()
  vim.cmd((status == 0 and 'qall!' or 'cquit! ' .. status))
end

local ok, failure = pcall(function()
  -- The set-up the README shows (editors/neovim.lua) starts the server for Python buffers.
  local quillane = dofile(os.getenv('QUILLANE_NVIM_SETUP'))
  local exited = false
  quillane.cmd = { binary, 'lsp' }
  quillane.on_exit = function(code)
    exited = true
    table.insert(lines, 'exit ' .. code)
  end
  -- Neovim 0.7 does not announce that it can show documents; the test's client does, so that
  -- the server offers its preview (a document it asks to show is left to a handler below).
  local make_capabilities = vim.lsp.protocol.make_client_capabilities
  vim.lsp.protocol.make_client_capabilities = function()
    local capabilities = make_capabilities()
    capabilities.window = capabilities.window or {}
    capabilities.window.showDocument = { support = true }
    return capabilities
  end
  local shown = nil
  vim.lsp.handlers['window/showDocument'] = function(_, result)
    shown = result.uri
    return { success = true }
  end
  vim.cmd('filetype on')
  vim.cmd('edit ' .. vim.fn.fnameescape(fixture))
  local buffer = vim.api.nvim_get_current_buf()
  local client_id = quillane.client
  if not client_id then
    table.insert(lines, 'no client for the python buffer')
    return
  end
  if not vim.wait(30000, function() return #vim.diagnostic.get(buffer) > 0 end, 20) then
    table.insert(lines, 'no diagnostics')
    return
  end
  local diagnostics = vim.diagnostic.get(buffer)
  table.sort(diagnostics, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    if a.col ~= b.col then return a.col < b.col end
    return a.message < b.message
  end)
  -- Lines and columns as Neovim holds them: zero-based, columns in bytes.
  for _, d in ipairs(diagnostics) do
    local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) or '?'
    table.insert(lines, string.format('diagnostic %d:%d-%d:%d severity %d %s %s: %s', d.lnum, d.col,
      d.end_lnum, d.end_col, d.severity, d.source or '?', code, d.message))
  end
  -- On `v0` in "d = v0 * θ + 🙂 * 2", line 9.
  local responses = vim.lsp.buf_request_sync(buffer, 'textDocument/hover', {
    textDocument = { uri = vim.uri_from_bufnr(buffer) },
    position = { line = 9, character = 5 },
  }, 30000)
  local response = responses and responses[client_id]
  if not response or not response.result then
    table.insert(lines, 'no hover')
  else
    table.insert(lines, 'hover ' .. response.result.contents.kind .. ':')
    table.insert(lines, response.result.contents.value)
  end
  -- The quick fixes on that line, for its diagnostics; the first applied as Neovim applies a
  -- workspace edit, after which the diagnostics follow the edited buffer.
  local context = {}
  for _, d in ipairs(diagnostics) do
    table.insert(context, {
      range = { start = { line = d.lnum, character = 0 }, ['end'] = { line = d.end_lnum, character = 0 } },
      code = d.code, message = d.message, severity = d.severity, source = d.source,
    })
  end
  local answers = vim.lsp.buf_request_sync(buffer, 'textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(buffer) },
    range = { start = { line = 9, character = 0 }, ['end'] = { line = 9, character = 0 } },
    context = { diagnostics = context },
  }, 30000)
  local actions = answers and answers[client_id] and answers[client_id].result or {}
  for _, action in ipairs(actions) do
    table.insert(lines, 'code action: ' .. action.title)
  end
  if actions[1] and actions[1].edit then
    vim.lsp.util.apply_workspace_edit(actions[1].edit, 'utf-16')
    table.insert(lines, 'line 9 now: ' .. vim.api.nvim_buf_get_lines(buffer, 9, 10, false)[1])
    vim.wait(30000, function() return #vim.diagnostic.get(buffer) == 1 end, 20)
    for _, d in ipairs(vim.diagnostic.get(buffer)) do
      table.insert(lines, string.format('then diagnostic %d:%d severity %d %s', d.lnum, d.col,
        d.severity, d.code or '?'))
    end
  end
  -- The preview: the server writes the buffer's Markdown to a file, asks the client to show it
  -- and writes it again after an edit.
  local client = vim.lsp.get_client_by_id(client_id)
  local answer = client.request_sync('workspace/executeCommand', {
    command = 'quillane.preview', arguments = { vim.uri_from_bufnr(buffer) },
  }, 30000, buffer)
  local preview = answer and answer.result and vim.uri_to_fname(answer.result.uri)
  local function preview_text()
    local file = preview and io.open(preview, 'r')
    if not file then return '' end
    local text = file:read('*a')
    file:close()
    return text
  end
  if not preview then
    table.insert(lines, 'no preview')
  else
    vim.wait(30000, function() return shown ~= nil end, 20)
    table.insert(lines, 'preview shown: ' .. tostring(shown == answer.result.uri))
    table.insert(lines, 'preview holds the formula: ' ..
      tostring(preview_text():find('\\theta = 0.5', 1, true) ~= nil))
    vim.api.nvim_buf_set_lines(buffer, -1, -1, false, { 'E = m * c**2' })
    local followed = vim.wait(30000, function()
      return preview_text():find('E = mc^{2}', 1, true) ~= nil
    end, 20)
    table.insert(lines, 'preview follows the edit: ' .. tostring(followed))
  end
  vim.lsp.stop_client(client_id)
  vim.wait(30000, function() return exited end, 20)
end)
if not ok then
  table.insert(lines, 'error: ' .. tostring(failure))
end
finish(ok and 0 or 1)
